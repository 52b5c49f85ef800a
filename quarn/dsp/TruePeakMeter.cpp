/*
 * Keeps the largest up-sampled magnitude of each channel, as the base converter finds it chunk by
 * chunk. A chunk is first copied into the converter's input and then reduced to its peak, for all
 * channels together or for one at a time; getLevel reads the stored values, and reset clears them
 * along with the converter's state.
 */
#include "quarn/dsp/TruePeakMeter.h"

namespace quarn::dsp
{
TruePeakMeter::TruePeakMeter (int channels, int size, int factor) :
    TruePeakMeter (channels, size, factor, getDefaultLibraryFile())
{
}

TruePeakMeter::TruePeakMeter (int channels, int size, int factor, const juce::File& file) :
    RateConverter (channels, size, factor, file),
    channelTruePeaks ((size_t)numberOfChannels, true)
{
}

int TruePeakMeter::getUpsamplingFactorForSampleRate (double sampleRate) noexcept
{
    // The first threshold met decides, so they run from high to low: 96000 Hz fails this test,
    // passes the next and gets 4.
    if (sampleRate >= 176400.0)
        return 2;
    if (sampleRate >= 88200.0)
        return 4;
    return 8;
}

void TruePeakMeter::reset() noexcept
{
    RateConverter::reset();
    std::fill (channelTruePeaks.get(), channelTruePeaks.get() + numberOfChannels, 0.0f);
    hasMeasured = false;
}

void TruePeakMeter::copyFromBuffer (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept
{
    copyToInput (source, numberOfSamples);
    // Only the largest magnitude is needed: it is taken from the transforms' output directly.
    upsampleInputPeaks (channelTruePeaks.get());
    hasMeasured = true;
}

void TruePeakMeter::copyChannelFromBuffer (const juce::AudioBuffer<float>& source, int channel, int numberOfSamples) noexcept
{
    if (channel < 0 || channel >= numberOfChannels)
        return;
    copyChannelToInput (source, channel, numberOfSamples);
    channelTruePeaks[channel] = upsampleInputChannelPeak (channel);
    // One flag serves all channels: those not yet measured then read the 0 left by construction or
    // reset.
    hasMeasured = true;
}

float TruePeakMeter::getLevel (int channel) const noexcept
{
    if (!hasMeasured || channel < 0 || channel >= numberOfChannels)
        return 0.0f;
    return channelTruePeaks[channel];
}
} // namespace quarn::dsp

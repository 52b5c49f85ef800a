#pragma once

#include "quarn/dsp/RateConverter.h"

#include <cmath>

namespace quarn::dsp
{
/** The true (inter-sample) peak of each channel of a chunk: the largest magnitude of the chunk
    up-sampled by L. The reading of a chunk covers the second half of the previous chunk and the
    first half of this one, since the interpolation filter delays by about half a chunk.

    Threads: construction on the preparing thread; copyFromBuffer, getLevel and reset on the audio
    thread. Nothing is allocated after construction.
*/
class TruePeakMeter : public RateConverter
{
public:
    /** Builds the meter for chunks of bufferSize samples, up-sampling by upsamplingFactor. */
    TruePeakMeter (int numberOfChannels, int bufferSize, int upsamplingFactor);
    /** As above, with the FFTW library taken from the given file. */
    TruePeakMeter (int numberOfChannels, int bufferSize, int upsamplingFactor, const juce::File& libraryFile);
    ~TruePeakMeter() override = default;

    /** Up-sampling factor for a sample rate in Hz: 2 from 176400, 4 from 88200, else 8. */
    static int getUpsamplingFactorForSampleRate (double sampleRate) noexcept;

    /** The true peak that goes with a sample peak, both linear: never below the sample peak, since a
        signal band-limited through its samples passes through every one of them, while the
        up-sampler's filter reads a lone full-scale sample, or a crest near the Nyquist frequency, up
        to 0.07 dB low. Every measure's true peak goes through this; a NaN on either side gives the
        other. Any thread. */
    static float atLeastSamplePeak (float interpolatedPeak, float samplePeak) noexcept
    {
        return std::fmax (interpolatedPeak, samplePeak);
    }

    /** Clears the filter state; every channel then reads 0 until the next chunk. Audio thread. */
    void reset() noexcept override;

    /** Measures one chunk (numberOfSamples = the chunk size; clear source channels count as silence). Audio thread. */
    void copyFromBuffer (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept;
    /** Measures one channel of a chunk as copyFromBuffer measures each (the same reading): a chunk's
        channels may be measured on separate calls, e.g. spread over several host callbacks. A
        channel outside the meter's is ignored. Audio thread. */
    void copyChannelFromBuffer (const juce::AudioBuffer<float>& source, int channel, int numberOfSamples) noexcept;

    /** The true peak of the channel in the last chunk, linear (1.0 = full scale); 0 before any chunk. Audio thread. */
    float getLevel (int channel) const noexcept;

private:
    juce::HeapBlock<float> channelTruePeaks;
    bool hasMeasured = false;
};
} // namespace quarn::dsp

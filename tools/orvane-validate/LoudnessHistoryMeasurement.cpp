#include "LoudnessHistoryMeasurement.h"

#include "plugin/engine/AverageLevelFiltered.h"
#include "quarn/loudness/LoudnessBlockEnergies.h"
#include "quarn/loudness/LoudnessGate.h"
#include "quarn/loudness/LoudnessMeter.h"
#include "quarn/loudness/LoudnessRange.h"
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/OverflowRule.h"
#include "quarn/dsp/TruePeakMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

using namespace orvane;

namespace
{
constexpr int chunkSize = 1024;
constexpr int blocksPerMomentaryWindow = 4, blocksPerShortTermWindow = 30;
const float missing = std::numeric_limits<float>::quiet_NaN();

float toDecibels (float linear)
{
    return linear > 0.0f ? 20.0f * std::log10 (linear) : -std::numeric_limits<float>::infinity();
}

/** The loudness of each step's window ending at that step; missing before the first full window. */
std::vector<float> windowLoudnessPerStep (const std::vector<double>& windows, int blocksPerWindow, size_t steps)
{
    std::vector<float> perStep (steps, missing);
    for (size_t w = 0; w < windows.size(); ++w)
    {
        const size_t step = w + (size_t)blocksPerWindow - 1;
        if (step < steps && windows[w] > 0.0)
            perStep[step] = (float)quarn::loudness::LoudnessGate::energyToLufs (windows[w]);
    }
    return perStep;
}
} // namespace

bool LoudnessHistoryMeasurement::measure (const juce::File& file, int crestFactor, int algorithm, LoudnessPlot::History& history, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0)
    {
        error = "cannot read \"" + file.getFullPathName() + "\" as audio";
        return false;
    }

    const int channels = (int)reader->numChannels;
    const double rate = reader->sampleRate;
    const auto totalSamples = juce::jmax ((juce::int64)0, reader->lengthInSamples);
    const int samplesPerStep = juce::jmax (1, (int)std::lround (rate * history.stepSeconds));
    const auto steps = (size_t)((totalSamples + samplesPerStep - 1) / samplesPerStep);

    history.fileName = file.getFileName();
    history.seconds = (double)totalSamples / rate;
    history.crestFactor = crestFactor;
    history.averagingName = algorithm == 0 ? "RMS" : "ITU-R BS.1770-1";
    history.truePeakDbtp.assign (steps, missing);
    history.kSystemAverage.assign (steps, missing);
    history.overflows.assign (steps, 0);

    std::vector<quarn::loudness::LoudnessBlockEnergies> energies;
    for (int c = 0; c < channels; ++c)
        energies.emplace_back (rate);
    quarn::dsp::TruePeakMeter truePeak (channels, chunkSize, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate));
    AverageLevelFiltered average (channels, rate, chunkSize, algorithm);
    const auto weights = quarn::dsp::ChannelWeights::forChannelCount (channels);
    for (int c = 0; c < channels; ++c)
        average.setChannelWeight (c, (float)weights[(size_t)c]);

    juce::AudioBuffer<float> chunk (channels, chunkSize);
    float largestTruePeak = 0.0f;
    for (juce::int64 start = 0; start < totalSamples; start += chunkSize)
    {
        const int length = (int)juce::jmin ((juce::int64)chunkSize, totalSamples - start);
        chunk.clear();
        if (!reader->read (&chunk, 0, length, start, true, true))
        {
            error = "cannot read \"" + file.getFullPathName() + "\" beyond " + juce::String (start) + " samples";
            return false;
        }

        const size_t step = (size_t)((start + length / 2) / samplesPerStep);
        for (int c = 0; c < channels; ++c)
        {
            const float* samples = chunk.getReadPointer (c);
            energies[(size_t)c].process (samples, length);
            for (int i = 0; i < length; ++i)
                if (quarn::dsp::OverflowRule::isOverflow (samples[i]))
                    ++history.overflows[(size_t)((start + i) / samplesPerStep)];
        }

        truePeak.copyFromBuffer (chunk, chunkSize);
        average.copyFromBuffer (chunk, chunkSize);
        float stepTruePeak = 0.0f, stepAverage = -std::numeric_limits<float>::infinity();
        for (int c = 0; c < channels; ++c)
        {
            stepTruePeak = juce::jmax (stepTruePeak, quarn::dsp::TruePeakMeter::atLeastSamplePeak (truePeak.getLevel (c), chunk.getMagnitude (c, 0, length)));
            stepAverage = juce::jmax (stepAverage, average.getLevel (c));
        }
        largestTruePeak = juce::jmax (largestTruePeak, stepTruePeak);
        if (step < steps)
        {
            const float tp = toDecibels (stepTruePeak);
            history.truePeakDbtp[step] = std::isfinite (history.truePeakDbtp[step]) ? juce::jmax (history.truePeakDbtp[step], tp) : tp;
            history.kSystemAverage[step] = stepAverage + (float)crestFactor;
        }
    }

    std::vector<const quarn::loudness::LoudnessBlockEnergies*> channelEnergies;
    for (const auto& channel : energies)
        channelEnergies.push_back (&channel);
    const auto blockEnergies = quarn::loudness::LoudnessMeter::weightedBlockEnergies (channelEnergies, weights);
    const auto momentary = quarn::loudness::LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerMomentaryWindow);
    const auto shortTerm = quarn::loudness::LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerShortTermWindow);
    history.momentaryLufs = windowLoudnessPerStep (momentary, blocksPerMomentaryWindow, steps);
    history.shortTermLufs = windowLoudnessPerStep (shortTerm, blocksPerShortTermWindow, steps);

    history.integratedLufs = quarn::loudness::LoudnessGate::integratedLoudness (momentary);
    if (const auto band = quarn::loudness::LoudnessRange::measureBand (quarn::loudness::LoudnessRange::windowsForRange (shortTerm)))
    {
        history.rangeLowLufs = band->first;
        history.rangeHighLufs = band->second;
        history.loudnessRangeLu = band->second - band->first;
    }
    if (largestTruePeak > 0.0f)
        history.maxTruePeakDbtp = toDecibels (largestTruePeak);
    if (history.maxTruePeakDbtp && history.integratedLufs)
        history.plrLu = *history.maxTruePeakDbtp - *history.integratedLufs;
    return true;
}

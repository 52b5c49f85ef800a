/*
 * Collects the curves and summary figures of the loudness plot from samples fed in order. process
 * gathers frames into chunks of a fixed size, and processChunk measures each one: true peak,
 * average and overflows go into arrays by time step, while block energies build up per channel.
 * finish measures the last partial chunk, then derives the momentary, short-term and integrated
 * loudness from those energies. position counts the frames measured and places the chunks in time,
 * so frames must arrive without gaps and finish must come last.
 */
#include "LoudnessHistoryMeasurement.h"

#include "quarn/loudness/LoudnessGate.h"
#include "quarn/loudness/LoudnessMeter.h"
#include "quarn/loudness/LoudnessRange.h"
#include "quarn/dsp/LoudnessRules.h"
#include "quarn/dsp/OverflowRule.h"

#include <cmath>
#include <limits>

using namespace orvane;

namespace
{
constexpr int chunkSize = 1024;
constexpr int blocksPerMomentaryWindow = quarn::dsp::LoudnessRules::blocksPerMomentaryWindow, blocksPerShortTermWindow = quarn::dsp::LoudnessRules::blocksPerShortTermWindow;
// NaN marks a step without a value, as distinct from the minus infinity that toDecibels gives for
// digital silence.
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
        // Window w spans blocks w to w + blocksPerWindow − 1, and one block counts as one step:
        // with 4 blocks, window 0 lands on step 3. Windows of zero energy stay missing.
        const size_t step = w + (size_t)blocksPerWindow - 1;
        if (step < steps && windows[w] > 0.0)
            perStep[step] = (float)quarn::loudness::LoudnessGate::energyToLufs (windows[w]);
    }
    return perStep;
}
} // namespace

LoudnessHistoryMeasurement::LoudnessHistoryMeasurement (int numberOfChannels, double sampleRate, const std::vector<double>& channelWeights, int crest, int averaging) :
    channels (numberOfChannels),
    rate (sampleRate),
    weights (channelWeights),
    crestFactor (crest),
    algorithm (averaging),
    samplesPerStep (juce::jmax (1, (int)std::lround (sampleRate * LoudnessPlot::History().stepSeconds))),
    truePeak (numberOfChannels, chunkSize, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (sampleRate)),
    average (numberOfChannels, sampleRate, chunkSize, averaging),
    chunk (numberOfChannels, chunkSize)
{
    for (int c = 0; c < channels; ++c)
    {
        energies.emplace_back (rate);
        average.setChannelWeight (c, (float)weights[(size_t)c]);
    }
    chunk.clear();
}

void LoudnessHistoryMeasurement::process (const float* const* samples, int frames)
{
    for (int done = 0; done < frames;)
    {
        // Frames that do not fill the chunk wait for the next call, so the caller may split the
        // input anywhere: 1500 frames into an empty chunk measure 1024 and keep 476.
        const int count = juce::jmin (frames - done, chunkSize - samplesInChunk);
        for (int c = 0; c < channels; ++c)
            chunk.copyFrom (c, samplesInChunk, samples[c] + done, count);
        samplesInChunk += count;
        done += count;
        if (samplesInChunk == chunkSize)
            processChunk (chunkSize);
    }
}

void LoudnessHistoryMeasurement::processChunk (int length)
{
    // The tail of a last, short chunk is silence, as the plug-in's meters see the end of a file.
    for (int c = 0; c < channels; ++c)
        chunk.clear (c, length, chunkSize - length);

    const auto start = position;
    // Rounded up, so that an overflow late in a chunk that crosses into a new step has an element
    // to be counted in.
    const auto stepsNeeded = (size_t)((start + length + samplesPerStep - 1) / samplesPerStep);
    if (truePeakDbtp.size() < stepsNeeded)
    {
        truePeakDbtp.resize (stepsNeeded, missing);
        kSystemAverage.resize (stepsNeeded, missing);
        overflows.resize (stepsNeeded, 0);
    }

    // A chunk's levels belong to the step that holds its middle. With 4800 samples per step, the
    // full chunk from 4096 has its middle at 4608 and goes to step 0, though its last samples lie
    // in step 1.
    const size_t step = (size_t)((start + length / 2) / samplesPerStep);
    for (int c = 0; c < channels; ++c)
    {
        // A non-finite sample is an overflow and measures as silence, as in the loudness meter.
        float* samples = chunk.getWritePointer (c);
        // Overflows are placed by their own sample position and counted per channel. The zeroing
        // must come before the meters below, which read the same chunk.
        for (int i = 0; i < length; ++i)
            if (quarn::dsp::OverflowRule::isOverflow (samples[i]))
            {
                ++overflows[(size_t)((start + i) / samplesPerStep)];
                if (!std::isfinite (samples[i]))
                    samples[i] = 0.0f;
            }
        energies[(size_t)c].process (samples, length);
    }

    // Both meters take the whole chunk with its silent tail, while the energies and the sample
    // peak cover only length, so the padding does not lower the loudness.
    truePeak.copyFromBuffer (chunk, chunkSize);
    average.copyFromBuffer (chunk, chunkSize);
    float stepTruePeak = 0.0f, stepAverage = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < channels; ++c)
    {
        stepTruePeak = juce::jmax (stepTruePeak, quarn::dsp::TruePeakMeter::atLeastSamplePeak (truePeak.getLevel (c), chunk.getMagnitude (c, 0, length)));
        stepAverage = juce::jmax (stepAverage, average.getLevel (c));
    }
    largestTruePeak = juce::jmax (largestTruePeak, stepTruePeak);
    const float tp = toDecibels (stepTruePeak);
    // The true peak keeps the highest chunk of the step, whereas the average below is overwritten,
    // so the step's last chunk stands.
    truePeakDbtp[step] = std::isfinite (truePeakDbtp[step]) ? juce::jmax (truePeakDbtp[step], tp) : tp;
    // The loudest channel counts, shifted by the crest factor: with 20, an average of −20 is
    // plotted at 0.
    kSystemAverage[step] = stepAverage + (float)crestFactor;

    position += length;
    samplesInChunk = 0;
}

void LoudnessHistoryMeasurement::finish (LoudnessPlot::History& history)
{
    // Must come before the step count, because it advances position.
    if (samplesInChunk > 0)
        processChunk (samplesInChunk);
    const auto steps = (size_t)((position + samplesPerStep - 1) / samplesPerStep);
    truePeakDbtp.resize (steps, missing);
    kSystemAverage.resize (steps, missing);
    overflows.resize (steps, 0);

    history.seconds = (double)position / rate;
    history.crestFactor = crestFactor;
    history.averagingName = algorithm == 0 ? "RMS" : "ITU-R BS.1770-1";
    history.truePeakDbtp = truePeakDbtp;
    history.kSystemAverage = kSystemAverage;
    history.overflows = overflows;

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
    // Silence leaves the maximum empty, and with it the PLR; otherwise a peak of −1 and a loudness
    // of −23 give 22.
    if (largestTruePeak > 0.0f)
        history.maxTruePeakDbtp = toDecibels (largestTruePeak);
    if (history.maxTruePeakDbtp && history.integratedLufs)
        history.plrLu = *history.maxTruePeakDbtp - *history.integratedLufs;
}

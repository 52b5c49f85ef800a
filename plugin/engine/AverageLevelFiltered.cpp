#include "plugin/engine/AverageLevelFiltered.h"

#include "plugin/engine/LevelBallistics.h"
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/KWeightingDesign.h"
#include "quarn/dsp/LoudnessRules.h"

#include <algorithm>
#include <cmath>

namespace orvane
{

namespace
{
constexpr double lowPassCutoffHz = 21000.0;
constexpr float sinePeakToRmsDb = 3.0103f;
constexpr auto loudnessOffsetDb = (float)quarn::dsp::LoudnessRules::loudnessOffsetLu;
constexpr double tinyOutput = 1e-20;
} // namespace

AverageLevelFiltered::AverageLevelFiltered (int channels, double rate, int size, int initialAlgorithm) :
    AverageLevelFiltered (channels, rate, size, initialAlgorithm, getDefaultLibraryFile())
{
}

AverageLevelFiltered::AverageLevelFiltered (int channels, double rate, int size, int initialAlgorithm, const juce::File& file) :
    FIRFilterBox (channels, size, file),
    sampleRate (rate),
    channelLevels ((size_t)numberOfChannels),
    channelWeights ((size_t)numberOfChannels),
    countedChannels ((size_t)numberOfChannels),
    preFilterInputHistory (numberOfChannels, 2),
    preFilterOutputHistory (numberOfChannels, 2),
    weightingInputHistory (numberOfChannels, 2),
    weightingOutputHistory (numberOfChannels, 2),
    filterOutput (numberOfChannels, bufferSize)
{
    planPairedTransforms();
    dither.initialise (numberOfChannels, 24, 0.5);
    for (int c = 0; c < numberOfChannels; ++c)
    {
        channelLevels[c] = LevelBallistics::getMeterMinimumDecibel();
        channelWeights[c] = (float)quarn::dsp::ChannelWeights::weightForChannelCount (c, numberOfChannels);
    }
    setAlgorithm (initialAlgorithm);
}

void AverageLevelFiltered::setChannelWeight (int channel, float weight) noexcept
{
    if (channel >= 0 && channel < numberOfChannels)
        channelWeights[channel] = weight;
}

float AverageLevelFiltered::getChannelWeight (int channel) const noexcept
{
    return (channel >= 0 && channel < numberOfChannels) ? channelWeights[channel] : 0.0f;
}

//==============================================================================
void AverageLevelFiltered::setAlgorithm (int value) noexcept
{
    if (value == algorithm)
        return;
    algorithm = value == 0 ? 0 : 1;
    initialiseFilters();
}

void AverageLevelFiltered::initialiseFilters() noexcept
{
    preFilterB.fill (0.0);
    preFilterA.fill (0.0);
    weightingB.fill (0.0);
    weightingA.fill (0.0);
    preFilterInputHistory.clear();
    preFilterOutputHistory.clear();
    weightingInputHistory.clear();
    weightingOutputHistory.clear();
    FIRFilterBox::reset();

    if (algorithm == 1)
    {
        designKWeighting();
        designLowPassKernel (lowPassCutoffHz / sampleRate);
        peakToAverageCorrection = 0.0f;
    }
    else
    {
        designLowPassKernel (lowPassCutoffHz / sampleRate);
        peakToAverageCorrection = sinePeakToRmsDb;
    }
}

void AverageLevelFiltered::designKWeighting() noexcept
{
    // The meter's own shelf (Vb = √Vh); the coefficients are stored with the denominator negated.
    const quarn::dsp::KWeightingDesign design (sampleRate, quarn::dsp::KWeightingDesign::Shelf::kSystemMeter);
    const auto& pre = design.getPreFilter();
    const auto& high = design.getHighPass();
    preFilterB = {pre.b0, pre.b1, pre.b2};
    preFilterA = {-1.0, -pre.a1, -pre.a2};
    weightingB = {high.b0, high.b1, high.b2};
    weightingA = {-1.0, -high.a1, -high.a2};
}

void AverageLevelFiltered::reset() noexcept
{
    FIRFilterBox::reset();
    for (int c = 0; c < numberOfChannels; ++c)
        channelLevels[c] = LevelBallistics::getMeterMinimumDecibel();
    preFilterInputHistory.clear();
    preFilterOutputHistory.clear();
    weightingInputHistory.clear();
    weightingOutputHistory.clear();
    filterOutput.clear();
}

//==============================================================================
void AverageLevelFiltered::copyFromBuffer (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept
{
    const int count = juce::jlimit (0, bufferSize, juce::jmin (numberOfSamples, source.getNumSamples()));
    for (int c = 0; c < numberOfChannels; ++c)
    {
        if (c >= source.getNumChannels() || source.hasBeenCleared())
            sampleBuffer.clear (c, 0, bufferSize);
        else
        {
            sampleBuffer.copyFrom (c, 0, source, c, 0, count);
            if (count < bufferSize)
                sampleBuffer.clear (c, count, bufferSize - count);
        }
    }

    if (algorithm == 1)
        measureLoudness();
    else
        measureRms();
}

float AverageLevelFiltered::getLevel (int channel) const noexcept
{
    return (channel >= 0 && channel < numberOfChannels) ? channelLevels[channel] : 0.0f;
}

void AverageLevelFiltered::measureRms() noexcept
{
    const float floorDb = LevelBallistics::getMeterMinimumDecibel();
    for (int c = 0; c + 1 < numberOfChannels; c += 2)
        convolvePairWithKernel (c, c + 1, 1.0f);
    if (numberOfChannels % 2 != 0)
        convolveWithKernel (numberOfChannels - 1, 1.0f);

    // Each channel's squares are summed in sample order; the channels' sums run side by side.
    constexpr int maximumGroup = 8;
    for (int first = 0; first < numberOfChannels; first += maximumGroup)
    {
        const int group = juce::jmin (maximumGroup, numberOfChannels - first);
        double sums[maximumGroup] = {};
        if (!sampleBuffer.hasBeenCleared())
        {
            const float* x[maximumGroup];
            for (int g = 0; g < group; ++g)
                x[g] = sampleBuffer.getReadPointer (first + g);
            for (int n = 0; n < bufferSize; ++n)
                for (int g = 0; g < group; ++g)
                    sums[g] += (double)x[g][n] * x[g][n];
        }

        for (int g = 0; g < group; ++g)
        {
            const double rms = std::sqrt (sums[g] / bufferSize);
            // Silence reads the floor like every other meter, not the floor plus the sine correction.
            const float dB = LevelBallistics::levelToDecibel ((float)rms);
            channelLevels[first + g] = rms == 0.0 ? floorDb : juce::jmax (floorDb, dB + peakToAverageCorrection);
        }
    }
}

namespace
{
/** Direct form I over float input, two lanes side by side: the stage's own double output feeds its
    recursion. The second lane of an odd last pair repeats the first. */
template <int lanes>
struct BiquadSource
{
    using Pair = quarn::dsp::Dither::Pair;
    static constexpr int pairs = (lanes + 1) / 2;

    const float* input[(size_t)(2 * pairs)];
    Pair b0, b1, b2, a1, a2;
    Pair x1[(size_t)pairs], x2[(size_t)pairs], y1[(size_t)pairs], y2[(size_t)pairs];

    Pair next (int p, int n) noexcept
    {
        const Pair x = {input[2 * p][n], input[2 * p + 1][n]};
        const Pair s = b0 * x + b1 * x1[p] + b2 * x2[p] + a1 * y1[p] + a2 * y2[p];
        x2[p] = x1[p];
        x1[p] = x;
        y2[p] = y1[p];
        y1[p] = s;
        return s;
    }
};
} // namespace

template <int lanes>
void AverageLevelFiltered::runBiquadGroup (const int* channels, const std::array<double, 3>& b, const std::array<double, 3>& a,
                                           juce::AudioBuffer<float>& inputHistory, juce::AudioBuffer<float>& outputHistory,
                                           const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept
{
    using Pair = quarn::dsp::Dither::Pair;
    BiquadSource<lanes> source;
    source.b0 = Pair{b[0], b[0]};
    source.b1 = Pair{b[1], b[1]};
    source.b2 = Pair{b[2], b[2]};
    source.a1 = Pair{a[1], a[1]};
    source.a2 = Pair{a[2], a[2]};
    float* outputs[(size_t)lanes];
    for (int g = 0; g < 2 * source.pairs; ++g)
    {
        const int c = channels[g < lanes ? g : 0];
        source.input[g] = input.getReadPointer (c);
        source.x1[g / 2][g % 2] = inputHistory.getSample (c, 1);
        source.x2[g / 2][g % 2] = inputHistory.getSample (c, 0);
        source.y1[g / 2][g % 2] = outputHistory.getSample (c, 1);
        source.y2[g / 2][g % 2] = outputHistory.getSample (c, 0);
        if (g < lanes)
            outputs[g] = output.getWritePointer (c);
    }

    dither.ditherRun<lanes> (channels, source, outputs, bufferSize);

    for (int g = 0; g < lanes; ++g)
    {
        float* y = outputs[g];
        for (int n = 0; n < bufferSize; ++n)
            y[n] = std::abs (y[n]) < tinyOutput ? 0.0f : y[n];

        // A NaN or infinity in the chunk would stay in the recursion for good: the next chunk
        // starts the filter afresh instead.
        const int c = channels[g];
        const float history[] = {(float)source.x2[g / 2][g % 2], (float)source.x1[g / 2][g % 2], (float)source.y2[g / 2][g % 2], (float)source.y1[g / 2][g % 2]};
        const bool finite = std::all_of (std::begin (history), std::end (history), [] (float h)
                                         { return std::isfinite (h); });
        inputHistory.setSample (c, 0, finite ? history[0] : 0.0f);
        inputHistory.setSample (c, 1, finite ? history[1] : 0.0f);
        outputHistory.setSample (c, 0, finite ? history[2] : 0.0f);
        outputHistory.setSample (c, 1, finite ? history[3] : 0.0f);
    }
}

void AverageLevelFiltered::runBiquads (const int* channels, int count, const std::array<double, 3>& b, const std::array<double, 3>& a,
                                       juce::AudioBuffer<float>& inputHistory, juce::AudioBuffer<float>& outputHistory,
                                       const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept
{
    // Direct form I from input into output; the two samples before n = 0 come from the previous
    // chunk, older first. The channels run side by side in groups of up to four (each with its own
    // dither state, so the results are those of running them one after the other), which lets
    // their recursions overlap in time.
    // The recursion runs on the filter's own output, not on the dithered one: fed back, the dither
    // noise would be raised by up to +92 dB near 0 Hz by the high-pass's poles and silence would
    // read about −84 dB.
    constexpr int maximumGroup = quarn::dsp::Dither::maxRunLanes;
    const int groups = (count + maximumGroup - 1) / maximumGroup;
    for (int first = 0, g = 0; g < groups; ++g)
    {
        const int group = (count - first) / (groups - g) + ((count - first) % (groups - g) != 0 ? 1 : 0);
        const int* members = channels + first;
        switch (group)
        {
            case 1:
                runBiquadGroup<1> (members, b, a, inputHistory, outputHistory, input, output);
                break;
            case 2:
                runBiquadGroup<2> (members, b, a, inputHistory, outputHistory, input, output);
                break;
            case 3:
                runBiquadGroup<3> (members, b, a, inputHistory, outputHistory, input, output);
                break;
            default:
                runBiquadGroup<4> (members, b, a, inputHistory, outputHistory, input, output);
                break;
        }
        first += group;
    }
}

void AverageLevelFiltered::measureLoudness() noexcept
{
    // A channel that does not count in the sum (the LFE) needs no filtering: its level is the sum's.
    int count = 0;
    for (int c = 0; c < numberOfChannels; ++c)
        if (channelWeights[c] != 0.0f)
            countedChannels[count++] = c;

    runBiquads (countedChannels.get(), count, preFilterB, preFilterA, preFilterInputHistory, preFilterOutputHistory, sampleBuffer, filterOutput);
    runBiquads (countedChannels.get(), count, weightingB, weightingA, weightingInputHistory, weightingOutputHistory, filterOutput, sampleBuffer);

    for (int i = 0; i + 1 < count; i += 2)
        convolvePairWithKernel (countedChannels[i], countedChannels[i + 1], 1.0f);
    if (count % 2 != 0)
        convolveWithKernel (countedChannels[count - 1], 1.0f);

    // Each channel's squares are summed in sample order; the channels' sums run side by side.
    float weightedSum = 0.0f;
    constexpr int maximumGroup = 8;
    for (int first = 0; first < count; first += maximumGroup)
    {
        const int group = juce::jmin (maximumGroup, count - first);
        const float* x[maximumGroup];
        float sums[maximumGroup] = {};
        for (int g = 0; g < group; ++g)
            x[g] = sampleBuffer.getReadPointer (countedChannels[first + g]);
        for (int n = 0; n < bufferSize; ++n)
            for (int g = 0; g < group; ++g)
                sums[g] += x[g][n] * x[g][n];
        for (int g = 0; g < group; ++g)
            weightedSum += channelWeights[countedChannels[first + g]] * (sums[g] / (float)bufferSize);
    }

    const float loudness = 10.0f * std::log10 (weightedSum) + loudnessOffsetDb;
    const float level = juce::jmax (LevelBallistics::getMeterMinimumDecibel(), loudness);
    for (int c = 0; c < numberOfChannels; ++c)
        channelLevels[c] = level;
}
} // namespace orvane

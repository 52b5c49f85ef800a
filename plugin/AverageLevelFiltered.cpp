/*
 * Measures the average level of one chunk of bufferSize samples, either as low-passed RMS per
 * channel or as one K-weighted loudness for the channels together. copyFromBuffer loads the chunk
 * into sampleBuffer, the chosen measurement filters it there and leaves decibels in channelLevels,
 * and getLevel reads them. The algorithm and the sample rate fix the coefficients. The biquad
 * histories run on from chunk to chunk, so chunks must arrive in order, with a reset between
 * unrelated stretches of audio.
 */
#include "AverageLevelFiltered.h"

#include "LevelBallistics.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowPassCutoffHz = 21000.0;
// 20·log10(√2): a sine of peak 1.0 has an RMS of 0.7071, or −3.01 dB, and reads 0 dB once this is
// added.
constexpr float sinePeakToRmsDb = 3.0103f;
// Offsets the gain that K-weighting has at about 1 kHz.
constexpr float loudnessOffsetDb = -0.691f;
// A factor on power, not on amplitude: 10·log10(1.41) is about +1.5 dB.
constexpr float surroundWeight = 1.41f;
// Far above the smallest normal float (about 1.2e-38), so a decaying tail becomes exact zero
// before it turns subnormal.
constexpr double tinyOutput = 1e-20;
} // namespace

AverageLevelFiltered::AverageLevelFiltered (int channels, double rate, int size, int initialAlgorithm) :
    AverageLevelFiltered (channels, rate, size, initialAlgorithm, getDefaultLibraryFile())
{
}

// The base class is constructed first, so numberOfChannels is already valid when it sizes the
// arrays here. Each history holds two samples per channel, which is all a second-order filter
// looks back on.
AverageLevelFiltered::AverageLevelFiltered (int channels, double rate, int size, int initialAlgorithm, const juce::File& file) :
    FIRFilterBox (channels, size, file),
    sampleRate (rate),
    channelLevels ((size_t)numberOfChannels),
    channelWeights ((size_t)numberOfChannels),
    countedChannels ((size_t)numberOfChannels),
    preFilterInputHistory (numberOfChannels, 2),
    preFilterOutputHistory (numberOfChannels, 2),
    weightingInputHistory (numberOfChannels, 2),
    weightingOutputHistory (numberOfChannels, 2)
{
    dither.initialise (numberOfChannels, 24, 0.5);
    for (int c = 0; c < numberOfChannels; ++c)
    {
        channelLevels[c] = LevelBallistics::getMeterMinimumDecibel();
        channelWeights[c] = getDefaultChannelWeight (c);
    }
    // setAlgorithm returns early on an equal value, so the filters get designed here only if the
    // member starts out different from initialAlgorithm.
    setAlgorithm (initialAlgorithm);
}

// With the order left, right, centre, LFE and two surrounds, index 3 gets 0 and drops out of the
// loudness sum. So does index 6 and above, until setChannelWeight says otherwise. RMS ignores the
// weights.
float AverageLevelFiltered::getDefaultChannelWeight (int channel) noexcept
{
    switch (channel)
    {
        case 0:
        case 1:
        case 2:
            return 1.0f;
        case 4:
        case 5:
            return surroundWeight;
        default:
            return 0.0f;
    }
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
    // Any value other than 0 selects loudness, so 5 is stored as 1.
    algorithm = value == 0 ? 0 : 1;
    initialiseFilters();
}

// Histories made with the old coefficients would cause a transient in the new filters, so they are
// cleared with every redesign.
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
    // The qualified call runs the base part only; this class's own reset would also drop the
    // published levels to the floor.
    FIRFilterBox::reset();

    if (algorithm == 1)
    {
        designKWeighting();
        // The cutoff is passed as a fraction of the sample rate: 21000 / 48000 = 0.4375.
        designLowPassKernel (lowPassCutoffHz / sampleRate);
        peakToAverageCorrection = 0.0f;
    }
    else
    {
        designLowPassKernel (lowPassCutoffHz / sampleRate);
        peakToAverageCorrection = sinePeakToRmsDb;
    }
}

// Derives both K-weighting stages for the current rate by the bilinear transform, K being the
// prewarped corner frequency. Feedback coefficients are stored negated, so runBiquads adds every
// term; it does not read element 0 of the A arrays.
void AverageLevelFiltered::designKWeighting() noexcept
{
    const double fs = sampleRate;
    {
        const double K = std::tan (5284.078578647628 / fs);
        // The shelf's gain at high frequencies, about +4 dB; at 0 Hz its gain is 1.
        const double Vh = 1.584864701130855;
        const double Vb = std::sqrt (Vh);
        const double Q = 0.7071752369554196;
        const double a0 = 1.0 + K / Q + K * K;
        preFilterB = {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0};
        preFilterA = {-1.0, -2.0 * (K * K - 1.0) / a0, -(1.0 - K / Q + K * K) / a0};
    }
    {
        const double K = std::tan (119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        // The coefficients sum to zero, which blocks a constant offset. They are not divided by
        // a0, so the gain far above the corner is a0, about 1.005 at 48 kHz.
        weightingB = {1.0, -2.0, 1.0};
        weightingA = {-1.0, -2.0 * (K * K - 1.0) / a0, -(1.0 - K / Q + K * K) / a0};
    }
}

// Coefficients and algorithm stay; only signal memory and readings go.
void AverageLevelFiltered::reset() noexcept
{
    FIRFilterBox::reset();
    for (int c = 0; c < numberOfChannels; ++c)
        channelLevels[c] = LevelBallistics::getMeterMinimumDecibel();
    preFilterInputHistory.clear();
    preFilterOutputHistory.clear();
    weightingInputHistory.clear();
    weightingOutputHistory.clear();
}

//==============================================================================
void AverageLevelFiltered::copyFromBuffer (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept
{
    // A short source is padded with zeros, yet the mean still divides by bufferSize: a steady
    // signal filling half the chunk reads about 3 dB low.
    const int count = juce::jlimit (0, bufferSize, juce::jmin (numberOfSamples, source.getNumSamples()));
    for (int c = 0; c < numberOfChannels; ++c)
    {
        if (c >= source.getNumChannels() || source.hasBeenCleared())
            sampleBuffer.clear (c, 0, bufferSize);
        else
        {
            sampleBuffer.copyFrom (c, 0, source, c, 0, count);
            // The tail still holds filtered samples of the previous chunk.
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
    // Levels are decibels, so the 0 returned for an index out of range does not mean silence.
    return (channel >= 0 && channel < numberOfChannels) ? channelLevels[channel] : 0.0f;
}

void AverageLevelFiltered::measureRms() noexcept
{
    const float floorDb = LevelBallistics::getMeterMinimumDecibel();
    for (int c = 0; c < numberOfChannels; ++c)
    {
        convolveWithKernel (c, 1.0f);

        double rms = 0.0;
        if (!sampleBuffer.hasBeenCleared())
        {
            const float* x = sampleBuffer.getReadPointer (c);
            double sum = 0.0;
            for (int i = 0; i < bufferSize; ++i)
                sum += (double)x[i] * x[i];
            rms = std::sqrt (sum / bufferSize);
        }

        // Silence reads the floor like every other meter, not the floor plus the sine correction.
        const float dB = LevelBallistics::levelToDecibel ((float)rms);
        // Exact zero is tested on the RMS itself, before the correction can lift it.
        channelLevels[c] = rms == 0.0 ? floorDb : juce::jmax (floorDb, dB + peakToAverageCorrection);
    }
}

// Filters the listed channels of sampleBuffer, leaving the dithered output there for the next
// stage. Both histories must belong to this stage alone.
void AverageLevelFiltered::runBiquads (const int* channels, int count, const std::array<double, 3>& b, const std::array<double, 3>& a,
                                       juce::AudioBuffer<float>& inputHistory, juce::AudioBuffer<float>& outputHistory) noexcept
{
    // Direct form I, in place; the two samples before n = 0 come from the previous chunk, older
    // first. The channels run side by side (each with its own dither state, so the results are
    // those of running them one after the other), which lets their recursions overlap in time.
    // The recursion runs on the filter's own output, not on the dithered one: fed back, the dither
    // noise would be raised by up to +92 dB near 0 Hz by the high-pass's poles and silence would
    // read about −84 dB.
    constexpr int maximumGroup = 8;
    // Ten channels run as a group of eight, then one of two.
    for (int first = 0; first < count; first += maximumGroup)
    {
        const int group = juce::jmin (maximumGroup, count - first);
        float* data[maximumGroup];
        double x1[maximumGroup], x2[maximumGroup], y1[maximumGroup], y2[maximumGroup];
        for (int g = 0; g < group; ++g)
        {
            const int c = channels[first + g];
            data[g] = sampleBuffer.getWritePointer (c);
            x1[g] = inputHistory.getSample (c, 1);
            x2[g] = inputHistory.getSample (c, 0);
            y1[g] = outputHistory.getSample (c, 1);
            y2[g] = outputHistory.getSample (c, 0);
        }

        for (int n = 0; n < bufferSize; ++n)
            for (int g = 0; g < group; ++g)
            {
                const double x = data[g][n];
                const double s = b[0] * x + b[1] * x1[g] + b[2] * x2[g] + a[1] * y1[g] + a[2] * y2[g];
                float out = dither.dither (channels[first + g], s);
                if (std::abs (out) < tinyOutput)
                    out = 0.0f;
                data[g][n] = out;
                // The older slot must take the newer value before that is overwritten.
                x2[g] = x1[g];
                x1[g] = x;
                y2[g] = y1[g];
                y1[g] = s;
            }

        for (int g = 0; g < group; ++g)
        {
            // A NaN or infinity in the chunk would stay in the recursion for good: the next chunk
            // starts the filter afresh instead.
            const int c = channels[first + g];
            // One bad value clears all four, since input and output history only make sense
            // together.
            const float history[] = {(float)x2[g], (float)x1[g], (float)y2[g], (float)y1[g]};
            const bool finite = std::all_of (std::begin (history), std::end (history), [] (float h)
                                             { return std::isfinite (h); });
            inputHistory.setSample (c, 0, finite ? history[0] : 0.0f);
            inputHistory.setSample (c, 1, finite ? history[1] : 0.0f);
            outputHistory.setSample (c, 0, finite ? history[2] : 0.0f);
            outputHistory.setSample (c, 1, finite ? history[3] : 0.0f);
        }
    }
}

void AverageLevelFiltered::measureLoudness() noexcept
{
    // A channel that does not count in the sum (the LFE) needs no filtering: its level is the sum's.
    int count = 0;
    for (int c = 0; c < numberOfChannels; ++c)
        if (channelWeights[c] != 0.0f)
            countedChannels[count++] = c;

    // The second stage filters the output of the first, so the order matters.
    runBiquads (countedChannels.get(), count, preFilterB, preFilterA, preFilterInputHistory, preFilterOutputHistory);
    runBiquads (countedChannels.get(), count, weightingB, weightingA, weightingInputHistory, weightingOutputHistory);

    float weightedSum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int c = countedChannels[i];
        convolveWithKernel (c, 1.0f);

        const float* x = sampleBuffer.getReadPointer (c);
        float sum = 0.0f;
        for (int n = 0; n < bufferSize; ++n)
            sum += x[n] * x[n];
        // Mean squares add up as power: two channels of weight 1 at 0.05 each give 0.1, hence −10
        // − 0.691 = −10.691.
        weightedSum += channelWeights[c] * (sum / (float)bufferSize);
    }

    const float loudness = 10.0f * std::log10 (weightedSum) + loudnessOffsetDb;
    // Silence, or no counted channel, makes the logarithm minus infinity; the floor replaces it.
    const float level = juce::jmax (LevelBallistics::getMeterMinimumDecibel(), loudness);
    for (int c = 0; c < numberOfChannels; ++c)
        channelLevels[c] = level;
}

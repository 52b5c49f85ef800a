#include "plugin/engine/ChunkAnalyser.h"

#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/OverflowRule.h"

#include <cmath>

namespace orvane
{

void ChunkAnalyser::prepare (const juce::AudioChannelSet& layout, int numberOfChannels, double sampleRate,
                             int chunkSize, int averageAlgorithm)
{
    peakLevels.clear();
    rmsLevels.clear();
    averageLevels.clear();
    truePeakLevels.clear();
    overflowCounts.clear();
    peakLevels.insertMultiple (0, 0.0f, numberOfChannels);
    rmsLevels.insertMultiple (0, 0.0f, numberOfChannels);
    averageLevels.insertMultiple (0, LevelBallistics::getMeterMinimumDecibel(), numberOfChannels);
    truePeakLevels.insertMultiple (0, 0.0f, numberOfChannels);
    overflowCounts.insertMultiple (0, 0, numberOfChannels);
    chunkPhaseCorrelation = 1.0f;
    chunkStereoMeterValue = 0.0f;

    appliedAlgorithmRequestNumber = algorithmRequestNumber.load();
    auto newAverageLevel = std::make_unique<AverageLevelFiltered> (numberOfChannels, (double)(int)sampleRate,
                                                                   chunkSize, averageAlgorithm);

    // The loudness sum weighs channels by their role in the layout (in 5.0 the surrounds follow the
    // centre directly).
    for (int channel = 0; channel < numberOfChannels && channel < layout.size(); ++channel)
        newAverageLevel->setChannelWeight (channel, (float)quarn::dsp::ChannelWeights::weightInLayout (layout, channel));
    averageLevelFiltered = std::move (newAverageLevel);

    truePeakMeter = std::make_unique<quarn::dsp::TruePeakMeter> (
        numberOfChannels, chunkSize, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (sampleRate));
    averageMeterExists = true;
}

void ChunkAnalyser::release() noexcept
{
    averageMeterExists = false;
    averageLevelFiltered.reset();
    truePeakMeter.reset();
}

void ChunkAnalyser::reset() noexcept
{
    if (averageLevelFiltered != nullptr)
        averageLevelFiltered->reset();
    if (truePeakMeter != nullptr)
        truePeakMeter->reset();
}

void ChunkAnalyser::requestAverageAlgorithm (int algorithm) noexcept
{
    requestedAlgorithm = algorithm;
    ++algorithmRequestNumber;
}

//==============================================================================
void ChunkAnalyser::measureChunk (juce::AudioBuffer<float>& chunk, float chunkSeconds, bool isStereo, bool mono,
                                  LevelBallistics* levels) noexcept
{
    const int numberOfSamples = chunk.getNumSamples();
    const int numberOfChannels = juce::jmin (chunk.getNumChannels(), peakLevels.size());

    countOverflowsAndClearNonFinite (chunk, numberOfChannels);
    measureChunkWithMeters (chunk, levels);

    for (int channel = 0; channel < numberOfChannels; ++channel)
    {
        if (mono && channel == 1)
        {
            peakLevels.set (1, peakLevels[0]);
            rmsLevels.set (1, rmsLevels[0]);
            averageLevels.set (1, averageLevels[0]);
            truePeakLevels.set (1, truePeakLevels[0]);
            overflowCounts.set (1, overflowCounts[0]);
        }
        else
        {
            peakLevels.set (channel, chunk.getMagnitude (channel, 0, numberOfSamples));
            rmsLevels.set (channel, chunk.getRMSLevel (channel, 0, numberOfSamples));
            readMeterLevels (channel);
        }

        if (levels != nullptr)
            updateMeterStateChannel (*levels, channel, chunkSeconds);
    }

    if (isStereo && numberOfChannels >= 2)
    {
        const float rmsLeft = rmsLevels[0];
        const float rmsRight = rmsLevels[1];
        chunkPhaseCorrelation = mono ? 1.0f : measurePhaseCorrelation (chunk, numberOfSamples, rmsLeft, rmsRight);
        chunkStereoMeterValue = measureStereoMeterValue (rmsLeft, rmsRight);

        if (levels != nullptr)
            updateMeterStateStereo (*levels, chunkSeconds, chunkPhaseCorrelation, chunkStereoMeterValue);
    }
}

void ChunkAnalyser::countOverflowsAndClearNonFinite (juce::AudioBuffer<float>& chunk, int numberOfChannels) noexcept
{
    const int numberOfSamples = chunk.getNumSamples();

    // Every non-finite sample is an overflow, so a channel without overflows needs no second look.
    // The meters read all of the chunk's channels, so all of them are cleared.
    for (int channel = 0; channel < chunk.getNumChannels(); ++channel)
    {
        const int overflows = countOverflows (chunk, channel, numberOfSamples);
        if (channel < numberOfChannels)
            overflowCounts.set (channel, overflows);

        if (overflows > 0 && replaceNonFiniteSamples (chunk, channel, numberOfSamples) > 0)
            metNonFiniteSamples.store (true, std::memory_order_relaxed);
    }
}

void ChunkAnalyser::measureChunkWithMeters (const juce::AudioBuffer<float>& chunk, LevelBallistics* levels) noexcept
{
    // A change of algorithm requested on another thread takes effect here, between two chunks.
    const unsigned request = algorithmRequestNumber.load();
    if (request != appliedAlgorithmRequestNumber)
    {
        appliedAlgorithmRequestNumber = request;
        const int algorithm = requestedAlgorithm.load();
        if (averageLevelFiltered != nullptr)
            averageLevelFiltered->setAlgorithm (algorithm);
        if (levels != nullptr)
            levels->setAverageAlgorithm (algorithm == 0 ? 0 : 1);
    }

    if (averageLevelFiltered != nullptr)
        averageLevelFiltered->copyFromBuffer (chunk, chunk.getNumSamples());
    if (truePeakMeter != nullptr)
        truePeakMeter->copyFromBuffer (chunk, chunk.getNumSamples());
}

void ChunkAnalyser::readMeterLevels (int channel) noexcept
{
    averageLevels.set (channel, averageLevelFiltered != nullptr ? averageLevelFiltered->getLevel (channel)
                                                                : LevelBallistics::getMeterMinimumDecibel());
    const float interpolatedPeak = truePeakMeter != nullptr ? truePeakMeter->getLevel (channel) : 0.0f;
    truePeakLevels.set (channel, quarn::dsp::TruePeakMeter::atLeastSamplePeak (interpolatedPeak, peakLevels[channel]));
}

void ChunkAnalyser::updateMeterStateChannel (LevelBallistics& levels, int channel, float chunkSeconds) const noexcept
{
    levels.updateChannel (channel, chunkSeconds, peakLevels[channel], truePeakLevels[channel], averageLevels[channel],
                          overflowCounts[channel]);
}

void ChunkAnalyser::updateMeterStateStereo (LevelBallistics& levels, float chunkSeconds, float phaseCorrelation,
                                            float stereoMeterValue) noexcept
{
    levels.updatePhaseCorrelation (chunkSeconds, phaseCorrelation);
    levels.updateStereoMeter (chunkSeconds, stereoMeterValue);
}

//==============================================================================
float ChunkAnalyser::measurePhaseCorrelation (const juce::AudioBuffer<float>& chunk, int numberOfSamples,
                                              float rmsLeft, float rmsRight) noexcept
{
    if ((rmsLeft < silenceLimit && rmsRight < silenceLimit) || chunk.getNumChannels() < 2 || chunk.hasBeenCleared())
        return 1.0f;

    numberOfSamples = juce::jmin (numberOfSamples, chunk.getNumSamples());
    const float* left = chunk.getReadPointer (0);
    const float* right = chunk.getReadPointer (1);
    float sumLeftRight = 0.0f, sumLeftLeft = 0.0f, sumRightRight = 0.0f;

    for (int i = 0; i < numberOfSamples; ++i)
    {
        sumLeftRight += left[i] * right[i];
        sumLeftLeft += left[i] * left[i];
        sumRightRight += right[i] * right[i];
    }

    const float product = sumLeftLeft * sumRightRight;
    return product > 0.0f ? sumLeftRight / std::sqrt (product) : 1.0f;
}

float ChunkAnalyser::measureStereoMeterValue (float rmsLeft, float rmsRight) noexcept
{
    if (rmsLeft < silenceLimit && rmsRight < silenceLimit)
        return 0.0f;

    if (rmsRight >= rmsLeft)
        return 1.0f - rmsLeft / rmsRight;

    return rmsRight / rmsLeft - 1.0f;
}

int ChunkAnalyser::countOverflows (const juce::AudioBuffer<float>& chunk, int channel, int numberOfSamples) noexcept
{
    if (!juce::isPositiveAndBelow (channel, chunk.getNumChannels()) || chunk.hasBeenCleared())
        return 0;

    numberOfSamples = juce::jmin (numberOfSamples, chunk.getNumSamples());
    return quarn::dsp::OverflowRule::countOverflows (chunk.getReadPointer (channel), numberOfSamples);
}

int ChunkAnalyser::replaceNonFiniteSamples (juce::AudioBuffer<float>& chunk, int channel, int numberOfSamples) noexcept
{
    if (!juce::isPositiveAndBelow (channel, chunk.getNumChannels()) || chunk.hasBeenCleared())
        return 0;

    numberOfSamples = juce::jmin (numberOfSamples, chunk.getNumSamples());
    float* samples = chunk.getWritePointer (channel);
    int replaced = 0;

    for (int i = 0; i < numberOfSamples; ++i)
        if (!std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            ++replaced;
        }

    return replaced;
}
} // namespace orvane

/*
 * Turns each chunk of audio into per-channel peak, RMS, average, true-peak and overflow readings
 * and, for stereo, a phase correlation and a left/right balance. A chunk comes in through
 * measureChunk, which does everything in one call, or through takeChunk, which copies it so that
 * runNextStep can spread the work over several calls. Step results wait in the measured fields and
 * the two meters until publishReadings runs whatever steps are left, moves them to the published
 * levels and feeds the LevelBallistics, if given. prepare has to come first, since it sizes the
 * arrays and builds the meters.
 */
#include "plugin/engine/ChunkAnalyser.h"

#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/OverflowRule.h"

#include <cmath>

namespace orvane
{

namespace
{
/** Each channel's float squares summed in double in sample order, the channels side by side. */
template <int count>
void sumSquaresOf (const float* const* channels, int numberOfSamples, double* sums) noexcept
{
    double s[(size_t)count] = {};
    for (int i = 0; i < numberOfSamples; ++i)
        for (int g = 0; g < count; ++g)
        {
            const float v = channels[g][i];
            // The square is formed in float and only the sum is double; sumStereoSquares does the
            // same, so a channel's RMS does not depend on which of the two summed it.
            s[g] += v * v;
        }
    for (int g = 0; g < count; ++g)
        sums[g] = s[g];
}

// Turns the run-time channel count into a compile-time one, so that the inner loop has a fixed
// length. Any count outside 1 to 7 lands in the eight-channel case and reads eight pointers, so
// callers must pass 1 to 8.
void sumSquares (const float* const* channels, int count, int numberOfSamples, double* sums) noexcept
{
    switch (count)
    {
        case 1:
            sumSquaresOf<1> (channels, numberOfSamples, sums);
            break;
        case 2:
            sumSquaresOf<2> (channels, numberOfSamples, sums);
            break;
        case 3:
            sumSquaresOf<3> (channels, numberOfSamples, sums);
            break;
        case 4:
            sumSquaresOf<4> (channels, numberOfSamples, sums);
            break;
        case 5:
            sumSquaresOf<5> (channels, numberOfSamples, sums);
            break;
        case 6:
            sumSquaresOf<6> (channels, numberOfSamples, sums);
            break;
        case 7:
            sumSquaresOf<7> (channels, numberOfSamples, sums);
            break;
        default:
            sumSquaresOf<8> (channels, numberOfSamples, sums);
            break;
    }
}
} // namespace

// Sizes both sets of readings, the published and the measured, and builds new meters, dropping any
// chunk still being measured.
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
    // Average levels are in dB and so start at the meter floor; the peak and RMS levels are linear
    // gains and start at 0.
    averageLevels.insertMultiple (0, LevelBallistics::getMeterMinimumDecibel(), numberOfChannels);
    truePeakLevels.insertMultiple (0, 0.0f, numberOfChannels);
    overflowCounts.insertMultiple (0, 0, numberOfChannels);
    chunkPhaseCorrelation = 1.0f;
    chunkStereoMeterValue = 0.0f;
    measured = nullptr;
    // -1 means that no change of algorithm is waiting to be handed to the ballistics.
    algorithmForLevels = -1;
    workChunk.setSize (numberOfChannels, chunkSize);
    measuredPeaks.clearQuick();
    measuredRms.clearQuick();
    measuredOverflows.clearQuick();
    measuredPeaks.insertMultiple (0, 0.0f, numberOfChannels);
    measuredRms.insertMultiple (0, 0.0f, numberOfChannels);
    measuredOverflows.insertMultiple (0, 0, numberOfChannels);

    // Requests made before this point count as dealt with, because the new meter is built with
    // averageAlgorithm; otherwise the first chunk would apply an older request over it.
    appliedAlgorithmRequestNumber = algorithmRequestNumber.load();
    // The rate passes through int, so 44100.5 Hz would design the filters for 44100 Hz.
    auto newAverageLevel = std::make_unique<AverageLevelFiltered> (numberOfChannels, (double)(int)sampleRate,
                                                                   chunkSize, averageAlgorithm);

    // The loudness sum weighs channels by their role in the layout (in 5.0 the surrounds follow the
    // centre directly).
    for (int channel = 0; channel < numberOfChannels && channel < layout.size(); ++channel)
        newAverageLevel->setChannelWeight (channel, (float)quarn::dsp::ChannelWeights::weightInLayout (layout, channel));
    // The meter takes its place only after its channel weights are set, so no chunk is measured
    // with half of them.
    averageLevelFiltered = std::move (newAverageLevel);

    truePeakMeter = std::make_unique<quarn::dsp::TruePeakMeter> (
        numberOfChannels, chunkSize, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (sampleRate));
    // Raised once both meters are in place; release lowers it before it destroys them.
    averageMeterExists = true;
}

void ChunkAnalyser::release() noexcept
{
    averageMeterExists = false;
    // With no chunk under way, later calls to runNextStep and publishReadings return at once. The
    // published levels keep their last values.
    measured = nullptr;
    averageLevelFiltered.reset();
    truePeakMeter.reset();
}

void ChunkAnalyser::reset() noexcept
{
    // A chunk half measured belongs to the audio before the reset.
    measured = nullptr;
    // Only the meters' filter state is cleared; the published levels stay until the next chunk is
    // published, and a pending algorithm request stays pending.
    if (averageLevelFiltered != nullptr)
        averageLevelFiltered->reset();
    if (truePeakMeter != nullptr)
        truePeakMeter->reset();
}

void ChunkAnalyser::requestAverageAlgorithm (int algorithm) noexcept
{
    // The value is stored before the number goes up, and measureAverageLevel reads them in the
    // opposite order. Whoever sees the new number therefore finds this value or a later one.
    requestedAlgorithm = algorithm;
    ++algorithmRequestNumber;
}

//==============================================================================
void ChunkAnalyser::measureChunk (juce::AudioBuffer<float>& chunk, float chunkSeconds, bool isStereo, bool mono,
                                  LevelBallistics* levels) noexcept
{
    // The steps work directly on the caller's buffer, so its NaN and infinite samples become 0
    // there. No step has run yet, so publishReadings runs them all.
    beginSteps (chunk, isStereo, mono);
    publishReadings (chunkSeconds, levels);
}

void ChunkAnalyser::takeChunk (const juce::AudioBuffer<float>& chunk, bool isStereo, bool mono) noexcept
{
    // The copy fits the buffer prepare allocated, so nothing is allocated here.
    const int channels = juce::jmin (chunk.getNumChannels(), workChunk.getNumChannels());
    const int samples = juce::jmin (chunk.getNumSamples(), workChunk.getNumSamples());
    workChunk.setSize (channels, samples, false, false, true);

    // clear() also marks the copy as cleared, and the later steps use that mark to treat it as
    // silence without reading samples.
    if (chunk.hasBeenCleared())
        workChunk.clear();
    else
        for (int channel = 0; channel < channels; ++channel)
            workChunk.copyFrom (channel, 0, chunk, channel, 0, samples);

    beginSteps (workChunk, isStereo, mono);
}

void ChunkAnalyser::beginSteps (juce::AudioBuffer<float>& chunk, bool isStereo, bool mono) noexcept
{
    // Only the address is kept, so the buffer must stay alive and unchanged until publishReadings.
    // A chunk begun earlier and not yet published is dropped.
    measured = &chunk;
    stepsRun = 0;
    // The readings exist only for the prepared channels: with 2 prepared, an 8-channel chunk has
    // its first 2 measured.
    measuredChannels = juce::jmin (chunk.getNumChannels(), peakLevels.size());
    measuredIsStereo = isStereo;
    measuredMono = mono;
}

// Runs one step per call and does nothing without a chunk or once all steps are done. Step 0 must
// precede the others, because it zeroes non-finite samples before they can enter the meters'
// filters. From step 2 on, each step is one channel's true peak: step 2 is channel 0, step 5 is
// channel 3.
void ChunkAnalyser::runNextStep() noexcept
{
    if (measured == nullptr || stepsRun >= getNumberOfSteps())
        return;

    const int step = stepsRun++;
    if (step == 0)
        measureSamples();
    else if (step == 1)
        measureAverageLevel();
    else
        measureTruePeak (step - 2);
}

void ChunkAnalyser::measureSamples() noexcept
{
    auto& chunk = *measured;
    const int numberOfSamples = chunk.getNumSamples();

    countOverflowsAndClearNonFinite (chunk, measuredChannels);

    // The channels measured: with mono on, channel 1 takes channel 0's readings at publishing.
    int channels[maximumChannelsPerPass];
    int count = 0;
    // Mono and cleared chunks gather no correlation sums, so those of the previous chunk must not
    // linger.
    correlationSums = {};
    for (int channel = 0; channel < measuredChannels; ++channel)
        if (!(measuredMono && channel == 1))
        {
            measuredPeaks.set (channel, chunk.getMagnitude (channel, 0, numberOfSamples));
            channels[count++] = channel;
            // A full group is summed at once and the list starts again; the channels left over are
            // summed after the loop.
            if (count == maximumChannelsPerPass)
            {
                measureRms (chunk, channels, count);
                count = 0;
            }
        }
    if (count > 0)
        measureRms (chunk, channels, count);
}

void ChunkAnalyser::measureRms (const juce::AudioBuffer<float>& chunk, const int* channels, int count) noexcept
{
    // Each channel's float squares are summed in double in sample order, as AudioBuffer::getRMSLevel
    // sums them, and a stereo pair's correlation sums in float beside them: one pass over the samples
    // whose sums run side by side, instead of one latency-bound pass for each.
    const int numberOfSamples = chunk.getNumSamples();
    // Also keeps the division below from running with zero samples; such a chunk reads an RMS of
    // 0.
    const bool measures = numberOfSamples > 0 && !chunk.hasBeenCleared();
    double sums[maximumChannelsPerPass] = {};
    if (measures)
    {
        const float* x[maximumChannelsPerPass];
        for (int g = 0; g < count; ++g)
            x[g] = chunk.getReadPointer (channels[g]);
        // True only for the first group with mono off, since later groups start at a higher
        // channel and mono leaves channel 1 out.
        const bool withCorrelation = measuredIsStereo && count >= 2 && channels[0] == 0 && channels[1] == 1;
        // For exactly two channels one pass yields both the RMS and the correlation sums. Larger
        // groups take the RMS from sumSquares and make a second pass over the pair for the
        // correlation alone.
        if (withCorrelation && count == 2)
            correlationSums = sumStereoSquares (x[0], x[1], numberOfSamples, sums);
        else
        {
            sumSquares (x, count, numberOfSamples, sums);
            if (withCorrelation)
                correlationSums = sumStereoSquares (x[0], x[1], numberOfSamples, nullptr);
        }
    }

    // Four samples of 0.5 sum to 1.0; divided by 4 that is 0.25, whose root gives an RMS of 0.5.
    for (int g = 0; g < count; ++g)
        measuredRms.set (channels[g], measures ? (float)std::sqrt (sums[g] / numberOfSamples) : 0.0f);
}

void ChunkAnalyser::publishReadings (float chunkSeconds, LevelBallistics* levels) noexcept
{
    if (measured == nullptr)
        return;

    // Steps not yet run are caught up here, so the readings are complete however often runNextStep
    // was called.
    while (stepsRun < getNumberOfSteps())
        runNextStep();

    auto& chunk = *measured;
    const int numberOfChannels = measuredChannels;
    const bool mono = measuredMono;
    // The chunk is finished from here on, so a second call publishes nothing.
    measured = nullptr;

    // The ballistics learn of the new algorithm before they get the first average level measured
    // with it.
    if (algorithmForLevels >= 0 && levels != nullptr)
        levels->setAverageAlgorithm (algorithmForLevels);
    algorithmForLevels = -1;

    for (int channel = 0; channel < numberOfChannels; ++channel)
    {
        // Relies on ascending order: channel 0 has already been published when channel 1 copies
        // it.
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
            // The peak must be set before readMeterLevels, which compares the true peak with it.
            peakLevels.set (channel, measuredPeaks[channel]);
            rmsLevels.set (channel, measuredRms[channel]);
            overflowCounts.set (channel, measuredOverflows[channel]);
            readMeterLevels (channel);
        }

        if (levels != nullptr)
            updateMeterStateChannel (*levels, channel, chunkSeconds);
    }

    if (measuredIsStereo && numberOfChannels >= 2)
    {
        const float rmsLeft = rmsLevels[0];
        const float rmsRight = rmsLevels[1];
        // Mono channels are identical, hence 1. Their equal RMS values also give a stereo meter
        // value of 0.
        chunkPhaseCorrelation = mono || chunk.hasBeenCleared() ? 1.0f : phaseCorrelationOfSums (correlationSums, rmsLeft, rmsRight);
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
            measuredOverflows.set (channel, overflows);

        // The flag is only ever raised here, so a later chunk without such samples does not lower
        // it.
        if (overflows > 0 && replaceNonFiniteSamples (chunk, channel, numberOfSamples) > 0)
            metNonFiniteSamples.store (true, std::memory_order_relaxed);
    }
}

void ChunkAnalyser::measureAverageLevel() noexcept
{
    // A change of algorithm requested on another thread takes effect here, between two chunks.
    const unsigned request = algorithmRequestNumber.load();
    if (request != appliedAlgorithmRequestNumber)
    {
        appliedAlgorithmRequestNumber = request;
        const int algorithm = requestedAlgorithm.load();
        if (averageLevelFiltered != nullptr)
            averageLevelFiltered->setAlgorithm (algorithm);
        // Maps values as setAlgorithm does, so a request for 7 becomes 1. It is kept until
        // publishReadings, which has the ballistics at hand.
        algorithmForLevels = algorithm == 0 ? 0 : 1;
    }

    // The meter fills a short chunk up with silence and still divides by its full size: 256
    // samples in a meter for 512 halve the mean square, about 3 dB. measureRms divides by the
    // actual length instead.
    if (averageLevelFiltered != nullptr)
        averageLevelFiltered->copyFromBuffer (*measured, measured->getNumSamples());
}

void ChunkAnalyser::measureTruePeak (int channel) noexcept
{
    if (truePeakMeter != nullptr)
        truePeakMeter->copyChannelFromBuffer (*measured, channel, measured->getNumSamples());
}

void ChunkAnalyser::readMeterLevels (int channel) noexcept
{
    averageLevels.set (channel, averageLevelFiltered != nullptr ? averageLevelFiltered->getLevel (channel)
                                                                : LevelBallistics::getMeterMinimumDecibel());
    const float interpolatedPeak = truePeakMeter != nullptr ? truePeakMeter->getLevel (channel) : 0.0f;
    // Needs this chunk's sample peak in peakLevels already; without a true-peak meter the
    // interpolated peak passed in is 0.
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
    if (chunk.getNumChannels() < 2 || chunk.hasBeenCleared())
        return 1.0f;

    numberOfSamples = juce::jmin (numberOfSamples, chunk.getNumSamples());
    // Makes its own pass over the samples, whereas publishReadings reuses the sums gathered in
    // step 0.
    return phaseCorrelationOfSums (sumStereoSquares (chunk.getReadPointer (0), chunk.getReadPointer (1), numberOfSamples, nullptr),
                                   rmsLeft, rmsRight);
}

float ChunkAnalyser::phaseCorrelationOfSums (const CorrelationSums& sums, float rmsLeft, float rmsRight) noexcept
{
    // Both channels must be below the limit to count as silence, which reads as fully correlated.
    if (rmsLeft < silenceLimit && rmsRight < silenceLimit)
        return 1.0f;

    const float product = sums.leftLeft * sums.rightRight;
    // Identical channels give 1. With right = -left and squares summing to 4, it is -4 / sqrt(16)
    // = -1. If one channel is all zeros the product is 0, and the result is 1 instead of a
    // division by zero.
    return product > 0.0f ? sums.leftRight / std::sqrt (product) : 1.0f;
}

ChunkAnalyser::CorrelationSums ChunkAnalyser::sumStereoSquares (const float* left, const float* right, int numberOfSamples,
                                                                double* squares) noexcept
{
    // Five independent sums in sample order: the squares of each channel in double (when asked
    // for), the products and squares of the correlation in float.
    float sumLeftRight = 0.0f, sumLeftLeft = 0.0f, sumRightRight = 0.0f;
    double sumLeft = 0.0, sumRight = 0.0;
    for (int i = 0; i < numberOfSamples; ++i)
    {
        const float l = left[i], r = right[i];
        sumLeftRight += l * r;
        sumLeftLeft += l * l;
        sumRightRight += r * r;
        sumLeft += l * l;
        sumRight += r * r;
    }
    // Callers that want only the correlation pass null.
    if (squares != nullptr)
    {
        squares[0] = sumLeft;
        squares[1] = sumRight;
    }
    return {sumLeftRight, sumLeftLeft, sumRightRight};
}

// Gives the balance from -1 (left only) through 0 (equal) to 1 (right only). Left 0.25 and right
// 0.5 give 1 - 0.5 = 0.5; swapped, they give 0.5 - 1 = -0.5. The larger RMS is always the divisor,
// which keeps the ratio at most 1.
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
    // A channel the chunk lacks, or a cleared chunk, has no overflows.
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
    // Asking for a write pointer removes the buffer's cleared mark, so the early return above also
    // keeps a silent chunk marked as silent for the steps that follow.
    float* samples = chunk.getWritePointer (channel);
    int replaced = 0;

    for (int i = 0; i < numberOfSamples; ++i)
        if (!std::isfinite (samples[i]))
        {
            // One NaN left in place would turn the channel's whole sum, and so its RMS, into NaN.
            samples[i] = 0.0f;
            ++replaced;
        }

    return replaced;
}
} // namespace orvane

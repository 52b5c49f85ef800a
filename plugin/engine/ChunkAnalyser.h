#pragma once

#include "plugin/engine/AverageLevelFiltered.h"
#include "plugin/engine/LevelBallistics.h"
#include "quarn/dsp/TruePeakMeter.h"

#include <atomic>
#include <memory>

namespace orvane
{

/** The measurement of one chunk: per channel the sample peak, RMS, average level, true peak and
    overflow count, for a stereo input the stereo meter value and the phase correlation, all handed
    on to the meter state. Owns the average-level meter and the true-peak meter.

    A non-finite sample (NaN or an infinity) counts as an overflow and is measured as 0 by every
    level, the meters' filters included, so that one such sample neither sticks in a maximum nor
    poisons the filter state: the next chunk measures as if it had never come. The analyser notes
    that it met one, for the message side to report.

    A chunk is measured either at once (measureChunk) or in steps (takeChunk, then runNextStep once
    per step, then publishReadings), so that a caller can spread one chunk's work over several host
    callbacks: the overflows, peaks and RMS; the average-level meter; the true peak of each channel
    on its own. Both ways compute the same readings from the same samples in the same order.

    Threads: prepare, release and the getters of the meters' existence on the configuring thread
    (the existence flag and requestAverageAlgorithm from any thread); measureChunk, reset and the
    reading getters on the audio thread, never while prepare or release run. */
class ChunkAnalyser
{
public:
    /** Linear RMS (-80 dB) below which a channel counts as silent for the stereo meter and correlation. */
    static constexpr float silenceLimit = 1.0e-4f;

    //==============================================================================
    /** Sizes the per-chunk readings for numberOfChannels and sets them to silence, then builds the
        average-level meter (weighting the channels by their type in layout) and the true-peak meter
        for chunks of chunkSize samples at sampleRate in Hz. Configuring thread. */
    void prepare (const juce::AudioChannelSet& layout, int numberOfChannels, double sampleRate, int chunkSize,
                  int averageAlgorithm);
    /** Deletes the average-level meter and the true-peak meter; the readings stay. Configuring thread. */
    void release() noexcept;
    /** Forgets the meters' filter state when they exist; the readings stay. */
    void reset() noexcept;

    /** Whether the average-level meter exists (between a prepare and a release). Any thread. */
    bool hasAverageLevelMeter() const noexcept { return averageMeterExists.load(); }
    /** Asks for a new averaging algorithm, applied to the meters and to the meter state at the start
        of the next chunk, so that no chunk is measured with half-initialised filters. Any thread. */
    void requestAverageAlgorithm (int algorithm) noexcept;

    //==============================================================================
    /** Measures the chunk and updates levels (when not null) with chunkSeconds as the time passed.
        On a stereo input, mono copies channel 0's readings to channel 1 and sets the correlation
        to 1. Non-finite samples of the chunk are set to 0 once they are counted. Audio thread. */
    void measureChunk (juce::AudioBuffer<float>& chunk, float chunkSeconds, bool isStereo, bool mono,
                       LevelBallistics* levels) noexcept;

    /** Whether a chunk held a non-finite sample since the last forgetNonFiniteSamples. Any thread. */
    //==============================================================================
    /** Copies the chunk (at most the prepared channels and chunk size) as the next one to measure in
        steps; on a stereo input with mono on, channel 1 will read channel 0's values. A chunk taken
        before whose readings were not published is dropped: finish it first. Audio thread. */
    void takeChunk (const juce::AudioBuffer<float>& chunk, bool isStereo, bool mono) noexcept;
    /** Whether a chunk was taken whose readings are not published yet. */
    bool hasChunkTaken() const noexcept { return measured != nullptr; }
    /** Steps a taken chunk is measured in: the overflows, peaks and RMS; the average-level meter;
        the true peak of each prepared channel. */
    int getNumberOfSteps() const noexcept { return 2 + peakLevels.size(); }
    /** Steps run on the taken chunk so far. */
    int getNumberOfStepsRun() const noexcept { return stepsRun; }
    /** Runs the taken chunk's next step; nothing once all have run or without a chunk. Audio thread. */
    void runNextStep() noexcept;
    /** Runs the taken chunk's steps still to run, writes its readings and updates levels (when not
        null) with chunkSeconds as the time passed, as measureChunk does; then no chunk is taken.
        Nothing without a chunk. Audio thread. */
    void publishReadings (float chunkSeconds, LevelBallistics* levels) noexcept;

    /** Whether a chunk held a non-finite sample since the last forgetNonFiniteSamples. Any thread. */
    bool hasMetNonFiniteSamples() const noexcept { return metNonFiniteSamples.load (std::memory_order_relaxed); }
    /** Clears the note of non-finite samples met. Any thread. */
    void forgetNonFiniteSamples() noexcept { metNonFiniteSamples.store (false, std::memory_order_relaxed); }

    /** Per channel, sample peak of the last chunk (linear). */
    const juce::Array<float>& getPeakLevels() const noexcept { return peakLevels; }
    /** Per channel, plain RMS of the last chunk (linear). */
    const juce::Array<float>& getRmsLevels() const noexcept { return rmsLevels; }
    /** Per channel, average level of the last chunk (dB). */
    const juce::Array<float>& getAverageLevels() const noexcept { return averageLevels; }
    /** Per channel, true peak of the last chunk (linear). */
    const juce::Array<float>& getTruePeakLevels() const noexcept { return truePeakLevels; }
    /** Per channel, overflows (quarn::dsp::OverflowRule) in the last chunk. */
    const juce::Array<int>& getOverflowCounts() const noexcept { return overflowCounts; }
    /** Phase correlation of the last stereo chunk, before smoothing (-1 ... +1). */
    float getChunkPhaseCorrelation() const noexcept { return chunkPhaseCorrelation; }
    /** Stereo meter value of the last stereo chunk, before smoothing (-1 left louder ... +1 right louder). */
    float getChunkStereoMeterValue() const noexcept { return chunkStereoMeterValue; }

    //==============================================================================
    /** Phase correlation of channels 0 and 1 of the chunk: S_LR / sqrt (S_LL * S_RR) over the first
        numberOfSamples samples (sums in single precision), 1 when both RMS values are below the
        silence limit or one channel is silent. */
    static float measurePhaseCorrelation (const juce::AudioBuffer<float>& chunk, int numberOfSamples, float rmsLeft,
                                          float rmsRight) noexcept;
    /** Stereo meter value from the two channels' RMS: 0 for silence, 1 - L/R when the right channel is
        at least as loud, R/L - 1 otherwise. */
    static float measureStereoMeterValue (float rmsLeft, float rmsRight) noexcept;
    /** How many of the channel's first numberOfSamples samples are overflows (quarn::dsp::OverflowRule). */
    static int countOverflows (const juce::AudioBuffer<float>& chunk, int channel, int numberOfSamples) noexcept;
    /** Sets the non-finite samples among the channel's first numberOfSamples to 0; returns how many there were. */
    static int replaceNonFiniteSamples (juce::AudioBuffer<float>& chunk, int channel, int numberOfSamples) noexcept;

private:
    /** The sums of a stereo chunk's phase correlation, in float: S_LR, S_LL and S_RR. */
    struct CorrelationSums
    {
        float leftRight = 0.0f, leftLeft = 0.0f, rightRight = 0.0f;
    };
    /** The channels whose sums one pass over the samples runs side by side. */
    static constexpr int maximumChannelsPerPass = 8;

    /** The correlation from its sums: 1 when both RMS values are below the silence limit or the
        product of the squares is not positive. */
    static float phaseCorrelationOfSums (const CorrelationSums& sums, float rmsLeft, float rmsRight) noexcept;
    /** The correlation sums of two channels over numberOfSamples, and, when squares is not null,
        each channel's float squares summed in double into squares[0] and squares[1]. */
    static CorrelationSums sumStereoSquares (const float* left, const float* right, int numberOfSamples,
                                             double* squares) noexcept;

    /** Makes chunk (measured in place) the one the steps work on. */
    void beginSteps (juce::AudioBuffer<float>& chunk, bool isStereo, bool mono) noexcept;
    /** The first step: the overflows, the clearing of non-finite samples, the peaks and RMS. */
    void measureSamples() noexcept;
    /** Counts every channel's overflows and clears the non-finite samples of the channels that have any. */
    void countOverflowsAndClearNonFinite (juce::AudioBuffer<float>& chunk, int numberOfChannels) noexcept;
    /** The RMS of count (at most maximumChannelsPerPass) channels of the chunk into measuredRms, and
        with channels 0 and 1 of a stereo chunk among them their correlation sums. */
    void measureRms (const juce::AudioBuffer<float>& chunk, const int* channels, int count) noexcept;
    /** Applies a pending algorithm request to the average-level meter (and, at publishing, to the
        meter state), then hands it the chunk. */
    void measureAverageLevel() noexcept;
    /** Hands one channel of the chunk to the true-peak meter. */
    void measureTruePeak (int channel) noexcept;
    /** Writes averageLevels[channel] and truePeakLevels[channel] from the meters; the true peak is
        never below the chunk's sample peak, which peakLevels[channel] must hold already. */
    void readMeterLevels (int channel) noexcept;
    /** One channel's update of the meter state. */
    void updateMeterStateChannel (LevelBallistics& levels, int channel, float chunkSeconds) const noexcept;
    /** The stereo meter value and the correlation to the meter state. */
    static void updateMeterStateStereo (LevelBallistics& levels, float chunkSeconds, float phaseCorrelation,
                                        float stereoMeterValue) noexcept;

    std::unique_ptr<AverageLevelFiltered> averageLevelFiltered;
    std::unique_ptr<quarn::dsp::TruePeakMeter> truePeakMeter;
    std::atomic<bool> averageMeterExists{false};
    std::atomic<bool> metNonFiniteSamples{false};
    /** Algorithm requests for the audio thread: the value, then its sequence number. */
    std::atomic<int> requestedAlgorithm{0};
    std::atomic<unsigned> algorithmRequestNumber{0};
    unsigned appliedAlgorithmRequestNumber = 0;
    /** The algorithm the meter state takes when the chunk is published, or -1. */
    int algorithmForLevels = -1;

    /** The chunk being measured in steps (workChunk or measureChunk's), or null. */
    juce::AudioBuffer<float>* measured = nullptr;
    juce::AudioBuffer<float> workChunk;
    /** The first step's results, published with the rest. */
    juce::Array<float> measuredPeaks, measuredRms;
    juce::Array<int> measuredOverflows;
    CorrelationSums correlationSums;
    int stepsRun = 0;
    int measuredChannels = 0;
    bool measuredIsStereo = false;
    bool measuredMono = false;

    juce::Array<float> peakLevels;
    juce::Array<float> rmsLevels;
    juce::Array<float> averageLevels;
    juce::Array<float> truePeakLevels;
    juce::Array<int> overflowCounts;
    float chunkPhaseCorrelation = 1.0f;
    float chunkStereoMeterValue = 0.0f;
};
} // namespace orvane

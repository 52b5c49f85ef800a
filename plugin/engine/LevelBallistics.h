#pragma once

#include "quarn/dsp/RealtimeLoudnessMeter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane
{

/** The meter state: turns each chunk's raw measurements into what the meters show.

    Per channel: a peak bar with a hold mark, a true-peak bar, an average bar with a hold mark, the
    maximum peak and true peak since the last reset and the overflow count; for two channels also a
    stereo meter value and the phase correlation.

    Threads: one thread writes the state, the audio thread in the plug-in: beginChunk, the update
    operations, endChunk, reset and the infinite-hold setters. Every other thread only reads, or asks
    for a reset with requestReset, which the writer applies at the start of its next chunk; readers
    see the reset state from the moment it is asked for. setAverageAlgorithm only picks how the
    getters combine the readings and may be called on any thread.

    The writer publishes each chunk whole: beginChunk and endChunk bump a sequence counter around the
    chunk's updates, and read() copies every reading under that counter (retrying while a chunk is
    being written), so a reader never sees half of a chunk's update. The single getters read one value
    each. No lock is taken: every stored value is a relaxed atomic. The channel count is fixed at
    construction and the per-channel storage is never reallocated.
*/
class LevelBallistics
{
public:
    /** Rate at which released bars and hold marks fall, in dB per second. */
    static constexpr float fallRateDbPerSecond = 26.0f / 3.0f;
    /** How long a hold mark stays before it falls, in seconds. */
    static constexpr float holdTimeSeconds = 10.0f;
    /** Time in which the average bar covers 99 % of a step, in seconds. */
    static constexpr float averageSmoothingSeconds = 0.6f;
    /** Time in which the stereo meter and the correlation cover 99 % of a step, in seconds. */
    static constexpr float stereoSmoothingSeconds = 1.2f;
    /** Hold timer value that means "hold for ever". */
    static constexpr float infiniteHoldTime = -1.0f;

    //==============================================================================
    /** Creates the state for the given channel count and algorithm (0 = RMS, 1 = ITU-R BS.1770-1), with the two infinite holds as given, and resets it. */
    LevelBallistics (int numberOfChannels, int averageAlgorithm, bool peakMeterInfiniteHold, bool averageMeterInfiniteHold);

    /** Lowers every level to the meter floor, clears the overflow counts, correlation 1, stereo 0;
        hold timers stay. Writer thread (published at once). */
    void reset() noexcept;
    /** Asks the writer for a reset at the start of its next chunk; until then the getters and read()
        already answer with the reset state. Any thread. */
    void requestReset() noexcept;

    /** Sets the algorithm the getters combine readings for (0 = RMS, 1 = ITU-R BS.1770-1). Any thread. */
    void setAverageAlgorithm (int algorithm) noexcept;
    /** Switches the infinite hold of the peak marks on or off (off restarts the 10-second hold). Writer thread. */
    void setPeakMeterInfiniteHold (bool on) noexcept;
    /** Switches the infinite hold of the average marks on or off (off restarts the 10-second hold). Writer thread. */
    void setAverageMeterInfiniteHold (bool on) noexcept;
    /** Whether the peak marks hold for ever. Writer thread. */
    bool isPeakMeterInfiniteHoldOn() const noexcept { return peakHoldOn; }
    /** Whether the average marks hold for ever. Writer thread. */
    bool isAverageMeterInfiniteHoldOn() const noexcept { return averageHoldOn; }

    //==============================================================================
    /** Begins one chunk's update: applies a requested reset; the updates that follow stay hidden
        from read() until endChunk. Writer thread. */
    void beginChunk() noexcept;
    /** Publishes the chunk's updates whole. Writer thread. */
    void endChunk() noexcept;

    /** One chunk of one channel: peak and truePeak linear, averageLevel in dB, timePassed in seconds. Audio thread. */
    void updateChannel (int channel, float timePassed, float peak, float truePeak, float averageLevel, int overflows) noexcept;
    /** One chunk's raw stereo meter value (−1 … +1), smoothed over 1.2 s. Audio thread. */
    void updateStereoMeter (float timePassed, float value) noexcept;
    /** One chunk's raw phase correlation (−1 … +1), smoothed over 1.2 s. Audio thread. */
    void updatePhaseCorrelation (float timePassed, float value) noexcept;

    /** The loudness measures, as the loudness meter reads them after the chunk. */
    using LoudnessReadings = quarn::dsp::RealtimeLoudnessMeter::Readings;
    /** The loudness readings after the chunk, published with it. The meter's reset leaves them alone:
        the loudness restarts on the writer's side. Audio thread. */
    void updateLoudness (const LoudnessReadings& loudness) noexcept;

    //==============================================================================
    /** Peak bar in dB (combined into channel 0 under ITU-R BS.1770-1). Any thread. */
    float getPeakMeterLevel (int channel) const noexcept;
    /** Peak hold mark in dB, never above 0 (combined into channel 0 under ITU-R BS.1770-1). Any thread. */
    float getPeakMeterPeakLevel (int channel) const noexcept;
    /** True-peak bar in dB (combined into channel 0 under ITU-R BS.1770-1). Any thread. */
    float getTruePeakMeterLevel (int channel) const noexcept;
    /** Average bar in dB (channel 0 only under ITU-R BS.1770-1). Any thread. */
    float getAverageMeterLevel (int channel) const noexcept;
    /** Average hold mark in dB, never above 0 (channel 0 only under ITU-R BS.1770-1). Any thread. */
    float getAverageMeterPeakLevel (int channel) const noexcept;
    /** Highest peak since the last reset, in dB (combined into channel 0 under ITU-R BS.1770-1). Any thread. */
    float getMaximumPeakLevel (int channel) const noexcept;
    /** Highest true peak since the last reset, in dB (combined into channel 0 under ITU-R BS.1770-1). Any thread. */
    float getMaximumTruePeakLevel (int channel) const noexcept;
    /** Overflows counted since the last reset (summed into channel 0 under ITU-R BS.1770-1). Any thread. */
    int getNumberOfOverflows (int channel) const noexcept;

    /** Smoothed stereo meter value (−1 left … +1 right) for two channels, else 0. Any thread. */
    float getStereoMeterValue() const noexcept;
    /** Smoothed phase correlation (−1 … +1) for two channels, else 1. Any thread. */
    float getPhaseCorrelation() const noexcept;
    /** The last published loudness readings (NaN where a value does not exist yet, and before the
        first). Any thread; for a whole set use read(). */
    LoudnessReadings getLoudness() const noexcept;

    /** Number of channels measured, fixed at construction. Any thread. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** The algorithm in effect (0 = RMS, 1 = ITU-R BS.1770-1). Any thread. */
    int getAverageAlgorithm() const noexcept { return averageAlgorithm.load (std::memory_order_relaxed); }

    //==============================================================================
    /** One channel's readings, as the getters give them. */
    struct ChannelReadings
    {
        float peakMeterLevel, peakMeterPeakLevel, truePeakMeterLevel, averageMeterLevel, averageMeterPeakLevel;
        float maximumPeakLevel, maximumTruePeakLevel;
        int numberOfOverflows;
    };

    /** Every reading of one moment between two chunks. */
    struct Readings
    {
        std::vector<ChannelReadings> channels;
        float stereoMeterValue = 0.0f;
        float phaseCorrelation = 1.0f;
        int averageAlgorithm = 0;
        LoudnessReadings loudness{};
        /** Chunks published since construction. */
        std::uint64_t chunksPublished = 0;
    };

    /** Copies every reading as the last published chunk left them (or the reset state when a reset is
        pending). Sizes readings.channels to the channel count, which allocates only when it grows.
        Any thread; spins, yielding, while the writer publishes. */
    void read (Readings& readings) const;

    /** Chunks published since construction. Any thread. */
    std::uint64_t getNumberOfChunksPublished() const noexcept { return chunksPublished.load (std::memory_order_acquire); }

    //==============================================================================
    /** The meter floor, −(3.0103 + 110.01) dB = −113.0203 dB: the level of silence (quarn::dsp::MeterFloor). */
    static float getMeterMinimumDecibel() noexcept;
    /** Linear magnitude to dB: the floor for 0, otherwise max(floor, 20·log10(level)) (quarn::dsp::MeterFloor). */
    static float levelToDecibel (float level) noexcept;

private:
    /** Per-channel storage, allocated once at construction. */
    template <typename Value>
    struct AtomicArray
    {
        explicit AtomicArray (int size) :
            values (new std::atomic<Value>[(size_t)size]) {}
        std::atomic<Value>& operator[] (int index) const noexcept { return values.get()[index]; }
        std::unique_ptr<std::atomic<Value>[]> values;
    };
    using AtomicFloatArray = AtomicArray<float>;

    float combinedMaximum (const AtomicFloatArray& values, int channel) const noexcept;
    float ownOrFloor (const AtomicFloatArray& values, int channel) const noexcept;
    /** A stored level, or the floor while a reset is pending. */
    float storedLevel (const AtomicFloatArray& values, int channel, bool resetPending) const noexcept;
    bool isResetPending() const noexcept;
    void resetValues() noexcept;
    /** Opens an update unless one is open; true when this call opened it. */
    bool openUpdate() noexcept;
    /** Opens the update of a begun chunk at its first store. */
    void openChunkUpdate() noexcept;
    void closeUpdate (bool publishesAChunk) noexcept;
    static void applyHoldRule (float level, std::atomic<float>& mark, std::atomic<float>& timer, float timePassed, float fall) noexcept;
    static void smoothTowards (std::atomic<float>& stored, float value, float factor) noexcept;

    const int numberOfChannels;
    std::atomic<int> averageAlgorithm;

    AtomicFloatArray peakMeterLevels;
    AtomicFloatArray peakMeterPeakLevels;
    AtomicFloatArray truePeakMeterLevels;
    AtomicFloatArray averageMeterLevels;
    AtomicFloatArray averageMeterPeakLevels;
    AtomicFloatArray maximumPeakLevels;
    AtomicFloatArray maximumTruePeakLevels;
    AtomicArray<int> numberOfOverflows;
    AtomicFloatArray peakMeterHoldTimes;
    AtomicFloatArray averageMeterHoldTimes;

    std::atomic<float> stereoMeterValue{0.0f};
    std::atomic<float> phaseCorrelation{1.0f};
    static constexpr int numberOfLoudnessValues = 8;
    std::atomic<float> loudnessValues[numberOfLoudnessValues];

    /** Odd while the writer updates; read() retries until it sees the same even value around its copy. */
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::uint64_t> chunksPublished{0};
    /** Resets asked for, and the number the writer has applied (read by the getters). */
    std::atomic<std::uint32_t> resetsRequested{0};
    std::atomic<std::uint32_t> resetsApplied{0};

    // The writer's own.
    bool updateOpen = false;
    bool chunkBegun = false;
    bool peakHoldOn = false;
    bool averageHoldOn = false;
};
} // namespace orvane

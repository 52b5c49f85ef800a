/*
 * Turns raw per-chunk measurements into falling, smoothed and held meter values that other threads
 * can read without a lock. One writer thread calls beginChunk, then the update methods, then
 * endChunk; the first update makes a sequence counter odd and endChunk makes it even again. read()
 * copies the values between two loads of that counter and starts over if it was odd or has
 * changed, while the single getters skip that check. A requested reset is a difference between two
 * counters: the level getters answer with reset values while they differ, and the writer makes
 * them equal at its next beginChunk.
 */
#include "plugin/engine/LevelBallistics.h"

#include "quarn/dsp/MeterFloor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>

namespace orvane
{

namespace
{
// Enough for the values themselves: their order across threads comes from the sequence counter and
// its fences.
constexpr auto relaxed = std::memory_order_relaxed;

constexpr float meterFloorDecibel = quarn::dsp::MeterFloor::decibels;

// The loudness readings' floats in their declaration order.
using LoudnessReadings = LevelBallistics::LoudnessReadings;
// Entry i belongs to loudnessValues[i]. updateLoudness and getLoudness both go through this table,
// so a new reading needs an entry here and a larger numberOfLoudnessValues.
constexpr float LoudnessReadings::*loudnessFields[] = {
    &LoudnessReadings::momentaryLufs,
    &LoudnessReadings::shortTermLufs,
    &LoudnessReadings::integratedLufs,
    &LoudnessReadings::loudnessRangeLu,
    &LoudnessReadings::maxMomentaryLufs,
    &LoudnessReadings::maxShortTermLufs,
    &LoudnessReadings::maxTruePeakDbtp,
    &LoudnessReadings::peakToLoudnessRatioLu,
};

inline float load (const std::atomic<float>& value) noexcept
{
    return value.load (relaxed);
}
inline void store (std::atomic<float>& value, float newValue) noexcept
{
    value.store (newValue, relaxed);
}
} // namespace

// A negative channel count becomes 0, which gives empty arrays. The arrays are sized from
// numberOfChannels, so that member has to stay declared before them.
LevelBallistics::LevelBallistics (int channels, int algorithm, bool peakMeterInfiniteHold, bool averageMeterInfiniteHold) :
    numberOfChannels (std::max (channels, 0)),
    averageAlgorithm (algorithm),
    peakMeterLevels (numberOfChannels),
    peakMeterPeakLevels (numberOfChannels),
    truePeakMeterLevels (numberOfChannels),
    averageMeterLevels (numberOfChannels),
    averageMeterPeakLevels (numberOfChannels),
    maximumPeakLevels (numberOfChannels),
    maximumTruePeakLevels (numberOfChannels),
    numberOfOverflows (numberOfChannels),
    peakMeterHoldTimes (numberOfChannels),
    averageMeterHoldTimes (numberOfChannels)
{
    static_assert (std::size (loudnessFields) == numberOfLoudnessValues, "one stored value per loudness reading");
    // resetValues leaves the loudness alone, so its "no value yet" state has to be set here.
    for (auto& value : loudnessValues)
        store (value, std::numeric_limits<float>::quiet_NaN());
    // The setters give the hold timers their first values; reset does not touch the timers.
    setPeakMeterInfiniteHold (peakMeterInfiniteHold);
    setAverageMeterInfiniteHold (averageMeterInfiniteHold);
    reset();
}

void LevelBallistics::reset() noexcept
{
    // False when an update is already open. The reset then becomes part of that update, and
    // whoever opened it closes it.
    const bool opened = openUpdate();
    resetValues();
    // Read after the values are cleared. Several waiting requests are settled by one reset, while
    // a request arriving after this load keeps the counters unequal and causes another reset at
    // the next chunk.
    const auto requested = resetsRequested.load (std::memory_order_acquire);
    // The release pairs with the acquire in isResetPending: a reader that sees the request as
    // applied also sees the cleared values.
    resetsApplied.store (requested, std::memory_order_release);
    if (opened)
        closeUpdate (false);
}

void LevelBallistics::requestReset() noexcept
{
    resetsRequested.fetch_add (1, std::memory_order_acq_rel);
}

bool LevelBallistics::isResetPending() const noexcept
{
    return resetsRequested.load (std::memory_order_acquire) != resetsApplied.load (std::memory_order_acquire);
}

void LevelBallistics::beginChunk() noexcept
{
    // The counter goes odd only around the chunk's stores, which take microseconds, and not around
    // the measurement between beginChunk and the first update: a reader is never held off for long.
    chunkBegun = true;
    // Done before the chunk's first update, so the new measurements land on cleared values and are
    // not wiped. No update is open here, so the reset is published on its own.
    if (isResetPending())
        reset();
}

void LevelBallistics::openChunkUpdate() noexcept
{
    // Each update method calls this before it stores. Only the first call in a chunk moves the
    // counter; later ones find the update open.
    if (chunkBegun)
        openUpdate();
}

void LevelBallistics::endChunk() noexcept
{
    if (!chunkBegun)
        return;

    chunkBegun = false;
    // A chunk without any update has not been opened yet. Opening it here keeps the counter's
    // parity right: from 4 it goes to 5 and then 6, where closing alone would leave it odd and
    // read() retrying.
    openUpdate();
    closeUpdate (true);
}

bool LevelBallistics::openUpdate() noexcept
{
    if (updateOpen)
        return false;

    updateOpen = true;
    // A plain load and store will do instead of an atomic increment, because only the writer
    // thread changes this counter.
    sequence.store (sequence.load (relaxed) + 1, relaxed);
    // The stores that follow may not become visible before the odd count.
    std::atomic_thread_fence (std::memory_order_release);
    return true;
}

void LevelBallistics::closeUpdate (bool publishesAChunk) noexcept
{
    // Counted while the sequence is still odd, so read() gets a chunk count that matches the
    // values it copied.
    if (publishesAChunk)
        chunksPublished.store (chunksPublished.load (relaxed) + 1, relaxed);
    // The release makes the stores of this update visible to a reader that sees the new even
    // count.
    sequence.store (sequence.load (relaxed) + 1, std::memory_order_release);
    updateOpen = false;
}

void LevelBallistics::resetValues() noexcept
{
    store (phaseCorrelation, 1.0f);
    store (stereoMeterValue, 0.0f);

    for (int c = 0; c < numberOfChannels; ++c)
    {
        store (peakMeterLevels[c], meterFloorDecibel);
        store (peakMeterPeakLevels[c], meterFloorDecibel);
        store (truePeakMeterLevels[c], meterFloorDecibel);
        store (averageMeterLevels[c], meterFloorDecibel);
        store (averageMeterPeakLevels[c], meterFloorDecibel);
        store (maximumPeakLevels[c], meterFloorDecibel);
        store (maximumTruePeakLevels[c], meterFloorDecibel);
        numberOfOverflows[c].store (0, relaxed);
    }
}

void LevelBallistics::setAverageAlgorithm (int algorithm) noexcept
{
    // The stored values are not converted. Only the getters consult the algorithm, so a switch
    // shows at once without a reset.
    averageAlgorithm.store (algorithm, relaxed);
}

void LevelBallistics::setPeakMeterInfiniteHold (bool on) noexcept
{
    peakHoldOn = on;
    // Switching off sets the timers to 0, so a held mark stays for a full holdTimeSeconds more
    // before it falls. read() does not copy the timers, so no update has to be opened.
    for (int c = 0; c < numberOfChannels; ++c)
        store (peakMeterHoldTimes[c], on ? infiniteHoldTime : 0.0f);
}

void LevelBallistics::setAverageMeterInfiniteHold (bool on) noexcept
{
    averageHoldOn = on;
    for (int c = 0; c < numberOfChannels; ++c)
        store (averageMeterHoldTimes[c], on ? infiniteHoldTime : 0.0f);
}

//==============================================================================
void LevelBallistics::updateChannel (int c, float timePassed, float peak, float truePeak, float averageLevel, int overflows) noexcept
{
    // Checked before the update is opened, so a bad channel index leaves the sequence untouched.
    if (c < 0 || c >= numberOfChannels)
        return;

    openChunkUpdate();

    const float peakDb = levelToDecibel (peak);
    const float truePeakDb = levelToDecibel (truePeak);

    // Not limited to 0 dB, unlike the hold marks, so the size of an over stays readable until the
    // next reset.
    if (peakDb > load (maximumPeakLevels[c]))
        store (maximumPeakLevels[c], peakDb);
    if (truePeakDb > load (maximumTruePeakLevels[c]))
        store (maximumTruePeakLevels[c], truePeakDb);

    // A chunk of 0.3 s allows a fall of 0.3 * 26 / 3 = 2.6 dB.
    const float fall = timePassed * fallRateDbPerSecond;

    const float oldPeak = load (peakMeterLevels[c]);
    // A rise shows at once, a drop is limited to the fall. With the bar at -10 dB, a new peak of
    // -40 dB and a fall of 2.6 dB, the bar goes to -12.6 dB.
    store (peakMeterLevels[c], peakDb >= oldPeak ? peakDb : std::max (peakDb, oldPeak - fall));
    applyHoldRule (peakDb, peakMeterPeakLevels[c], peakMeterHoldTimes[c], timePassed, fall);

    const float oldTruePeak = load (truePeakMeterLevels[c]);
    store (truePeakMeterLevels[c], truePeakDb >= oldTruePeak ? truePeakDb : std::max (truePeakDb, oldTruePeak - fall));

    const float oldAverage = load (averageMeterLevels[c]);
    // The factor is the share of the distance that remains: 0.3 s gives 0.01^0.5 = 0.1, so from
    // -40 dB towards -20 dB the average reaches -22 dB. A second 0.3 s gives -20.2 dB, the same as
    // one step of 0.6 s, so chunk length does not change the speed.
    float newAverage = oldAverage;
    // A level that is not a finite number would stay in the smoothing for good: it is not taken.
    if (averageLevel != oldAverage && std::isfinite (averageLevel))
        newAverage = std::pow (0.01f, timePassed / averageSmoothingSeconds) * (oldAverage - averageLevel) + averageLevel;
    store (averageMeterLevels[c], newAverage);
    // The mark follows the smoothed average, not the raw level of the chunk.
    applyHoldRule (newAverage, averageMeterPeakLevels[c], averageMeterHoldTimes[c], timePassed, fall);

    numberOfOverflows[c].store (numberOfOverflows[c].load (relaxed) + overflows, relaxed);
}

void LevelBallistics::applyHoldRule (float level, std::atomic<float>& mark, std::atomic<float>& timer, float timePassed, float fall) noexcept
{
    const float limited = std::min (0.0f, level);
    const float oldMark = load (mark);
    float time = load (timer);

    // An equal level counts too, so a steady signal keeps restarting the hold time.
    if (limited >= oldMark)
    {
        store (mark, limited);
        // The infinite value must survive a new maximum; writing 0 here would turn it into a timed
        // hold.
        if (time != infiniteHoldTime)
            store (timer, 0.0f);
        return;
    }

    // Under infinite hold the mark only rises. Otherwise, with chunks of 0.3 s, the timer passes
    // 10 s at the 34th chunk below the mark, and from then on the mark drops 2.6 dB per chunk
    // until it meets the level, which restarts the hold.
    if (time != infiniteHoldTime)
    {
        time += timePassed;
        store (timer, time);
        if (time >= holdTimeSeconds)
            store (mark, std::max (limited, oldMark - fall));
    }
}

void LevelBallistics::smoothTowards (std::atomic<float>& stored, float value, float factor) noexcept
{
    const float old = load (stored);
    // A NaN or infinity would stay in the stored value through every later step, so it is skipped
    // and the old value kept.
    if (value != old && std::isfinite (value))
        store (stored, factor * (old - value) + value);
}

void LevelBallistics::updateStereoMeter (float timePassed, float value) noexcept
{
    openChunkUpdate();
    smoothTowards (stereoMeterValue, value, std::pow (0.01f, timePassed / stereoSmoothingSeconds));
}

void LevelBallistics::updatePhaseCorrelation (float timePassed, float value) noexcept
{
    openChunkUpdate();
    smoothTowards (phaseCorrelation, value, std::pow (0.01f, timePassed / stereoSmoothingSeconds));
}

//==============================================================================
float LevelBallistics::storedLevel (const AtomicFloatArray& values, int channel, bool resetPending) const noexcept
{
    // The caller passes the pending state in, so a loop over the channels judges them all by one
    // answer.
    return resetPending ? meterFloorDecibel : load (values[channel]);
}

float LevelBallistics::combinedMaximum (const AtomicFloatArray& values, int channel) const noexcept
{
    // Channel 0 carries the highest of all channels and the others read as the floor: stored
    // levels of -12 and -6 dB give -6 dB for channel 0.
    if (getAverageAlgorithm() == 1)
    {
        const bool resetPending = isResetPending();
        float highest = meterFloorDecibel;
        if (channel == 0)
            for (int c = 0; c < numberOfChannels; ++c)
                highest = std::max (highest, storedLevel (values, c, resetPending));
        return highest;
    }
    return ownOrFloor (values, channel);
}

float LevelBallistics::ownOrFloor (const AtomicFloatArray& values, int channel) const noexcept
{
    if (getAverageAlgorithm() == 1)
        return (channel == 0 && numberOfChannels > 0) ? storedLevel (values, 0, isResetPending()) : meterFloorDecibel;
    // An index out of range gives 0 dB here, not the floor, so it would read as full level rather
    // than silence.
    return (channel >= 0 && channel < numberOfChannels) ? storedLevel (values, channel, isResetPending()) : 0.0f;
}

float LevelBallistics::getPeakMeterLevel (int channel) const noexcept
{
    return combinedMaximum (peakMeterLevels, channel);
}
float LevelBallistics::getPeakMeterPeakLevel (int channel) const noexcept
{
    return combinedMaximum (peakMeterPeakLevels, channel);
}
float LevelBallistics::getTruePeakMeterLevel (int channel) const noexcept
{
    return combinedMaximum (truePeakMeterLevels, channel);
}
float LevelBallistics::getMaximumPeakLevel (int channel) const noexcept
{
    return combinedMaximum (maximumPeakLevels, channel);
}
float LevelBallistics::getMaximumTruePeakLevel (int channel) const noexcept
{
    return combinedMaximum (maximumTruePeakLevels, channel);
}
float LevelBallistics::getAverageMeterLevel (int channel) const noexcept
{
    return ownOrFloor (averageMeterLevels, channel);
}
float LevelBallistics::getAverageMeterPeakLevel (int channel) const noexcept
{
    return ownOrFloor (averageMeterPeakLevels, channel);
}

int LevelBallistics::getNumberOfOverflows (int channel) const noexcept
{
    if (isResetPending())
        return 0;
    if (getAverageAlgorithm() == 1)
    {
        int total = 0;
        if (channel == 0)
            for (int c = 0; c < numberOfChannels; ++c)
                total += numberOfOverflows[c].load (relaxed);
        return total;
    }
    return (channel >= 0 && channel < numberOfChannels) ? numberOfOverflows[channel].load (relaxed) : 0;
}

float LevelBallistics::getStereoMeterValue() const noexcept
{
    // With any other channel count the result is constant, even if updates have stored a value.
    return numberOfChannels == 2 && !isResetPending() ? load (stereoMeterValue) : 0.0f;
}

float LevelBallistics::getPhaseCorrelation() const noexcept
{
    return numberOfChannels == 2 && !isResetPending() ? load (phaseCorrelation) : 1.0f;
}

void LevelBallistics::updateLoudness (const LoudnessReadings& loudness) noexcept
{
    openChunkUpdate();
    // Copied without a finite check, because NaN is how a missing reading is passed on.
    for (int i = 0; i < numberOfLoudnessValues; ++i)
        store (loudnessValues[i], loudness.*loudnessFields[i]);
}

LevelBallistics::LoudnessReadings LevelBallistics::getLoudness() const noexcept
{
    LoudnessReadings loudness{};
    // A pending reset is not consulted: the last loudness stays readable through it.
    for (int i = 0; i < numberOfLoudnessValues; ++i)
        loudness.*loudnessFields[i] = load (loudnessValues[i]);
    return loudness;
}

void LevelBallistics::read (Readings& readings) const
{
    // Done once before the loop, so retries do not allocate.
    readings.channels.resize ((size_t)numberOfChannels);

    for (int attempt = 0;; ++attempt)
    {
        // Pairs with the release in closeUpdate: after seeing an even count, the copy includes at
        // least that update's stores.
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1u) == 0)
        {
            for (int c = 0; c < numberOfChannels; ++c)
                readings.channels[(size_t)c] = {getPeakMeterLevel (c), getPeakMeterPeakLevel (c),
                                                getTruePeakMeterLevel (c), getAverageMeterLevel (c),
                                                getAverageMeterPeakLevel (c), getMaximumPeakLevel (c),
                                                getMaximumTruePeakLevel (c), getNumberOfOverflows (c)};
            readings.stereoMeterValue = getStereoMeterValue();
            readings.phaseCorrelation = getPhaseCorrelation();
            readings.averageAlgorithm = getAverageAlgorithm();
            readings.loudness = getLoudness();
            readings.chunksPublished = chunksPublished.load (relaxed);

            // The loads above complete before the counter is read again.
            std::atomic_thread_fence (std::memory_order_acquire);
            // The same even count on both sides means no update ran during the copy. If it was 6
            // before and is 7 or 8 now, the copy may be mixed and is overwritten by the next try.
            if (sequence.load (relaxed) == before)
                return;
        }

        // A chunk is being written: it takes microseconds, so a few tries and then a yield.
        if (attempt >= 16)
            std::this_thread::yield();
    }
}

//==============================================================================
float LevelBallistics::getMeterMinimumDecibel() noexcept
{
    return quarn::dsp::MeterFloor::decibels;
}

float LevelBallistics::levelToDecibel (float level) noexcept
{
    return quarn::dsp::MeterFloor::levelToDecibel (level);
}
} // namespace orvane

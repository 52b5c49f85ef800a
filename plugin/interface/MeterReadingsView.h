#pragma once

#include "plugin/engine/LevelBallistics.h"

#include <memory>

namespace orvane
{

/** What the editor may see of the meter state: a whole snapshot of the published readings, the channel
    count and the meter floor. It holds the state read-only, so no holder can write a reading or ask
    for anything; the audio thread stays the only writer.

    A view keeps the state it was made from alive, even across a prepare or release that replaces it:
    fetch a new view from the processor for every use rather than keeping one. An empty view (no state,
    before the first prepare with a supported rate or after a release) has no readings. Any thread. */
class MeterReadingsView
{
public:
    /** Every reading of one moment between two chunks. */
    using Readings = LevelBallistics::Readings;
    /** One channel's readings. */
    using ChannelReadings = LevelBallistics::ChannelReadings;
    /** The loudness measures of the input, published with the chunk. */
    using LoudnessReadings = LevelBallistics::LoudnessReadings;

    /** A view without readings. */
    MeterReadingsView() noexcept = default;
    /** A view of the given state (null for none). */
    explicit MeterReadingsView (std::shared_ptr<const LevelBallistics> state) noexcept;

    /** Whether there are readings to read. */
    bool hasReadings() const noexcept { return state != nullptr; }
    /** Copies every reading of the last published chunk, whole (see LevelBallistics::read); false, with
        readings left as they were, when there are none. */
    bool read (Readings& readings) const;
    /** Channels measured (0 without readings). */
    int getNumberOfChannels() const noexcept;
    /** Chunks published since the state was made (0 without readings). */
    std::uint64_t getNumberOfChunksPublished() const noexcept;

    /** The meter floor in dB: the level every reading starts from and silence reads. */
    static float getMeterFloor() noexcept { return LevelBallistics::getMeterMinimumDecibel(); }

private:
    std::shared_ptr<const LevelBallistics> state;
};
} // namespace orvane

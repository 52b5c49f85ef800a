#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane
{

/** What the processor tells its editor without waiting: new readings after every chunk, a change of
    the averaging algorithm in effect, and a change of a host-visible parameter. Each is a counter
    that the noting thread (the audio thread, a host's thread or the message thread) bumps with one
    atomic operation; nothing is allocated, locked or queued.

    A Reader on the message thread remembers the counters it has seen and, when polled, says which
    kinds changed since. Several readers may follow the same notices, each at its own pace. */
class OrvaneNotices
{
public:
    /** Parameter indices that can be noted (0 to 31); others are ignored. */
    static constexpr int maximumParameters = 32;

    /** A chunk's readings were published. Any thread. */
    void noteReadings() noexcept { readings.fetch_add (1, std::memory_order_release); }
    /** The averaging algorithm in effect changed. Any thread. */
    void noteAlgorithmChange() noexcept { algorithmChanges.fetch_add (1, std::memory_order_release); }
    /** A host-visible parameter changed. Any thread. */
    void noteParameterChange (int index) noexcept;

    /** Readings published so far. Any thread. */
    std::uint64_t getNumberOfReadings() const noexcept { return readings.load (std::memory_order_acquire); }

    //==============================================================================
    /** What was noted between two polls: each kind at most once, however often it was noted. */
    struct Changes
    {
        /** The averaging algorithm in effect changed. */
        bool averagingChanged = false;
        /** One bit per parameter index that changed (bit i for index i). */
        std::uint32_t changedParameterBits = 0;
        /** New readings were published. */
        bool readingsPublished = false;

        /** Whether the parameter of that index changed (false for indices that cannot be noted). */
        bool hasParameterChanged (int index) const noexcept;
        /** The indices of the changed parameters, in ascending order. */
        std::vector<int> getChangedParameters() const;
        /** Whether anything was noted. */
        bool any() const noexcept { return averagingChanged || changedParameterBits != 0 || readingsPublished; }
    };

    /** One listener's view of the notices. Message thread (or any single thread). */
    class Reader
    {
    public:
        /** Starts from the notices' present state: only later notices are reported. */
        explicit Reader (const OrvaneNotices& notices);

        /** What was noted since the last call (or since construction). */
        Changes takeChanges() noexcept;

    private:
        const OrvaneNotices& notices;
        std::uint64_t readingsSeen;
        std::uint32_t algorithmChangesSeen;
        std::array<std::uint32_t, maximumParameters> parameterChangesSeen;
    };

private:
    std::atomic<std::uint64_t> readings{0};
    std::atomic<std::uint32_t> algorithmChanges{0};
    std::array<std::atomic<std::uint32_t>, maximumParameters> parameterChanges{};
};
} // namespace orvane

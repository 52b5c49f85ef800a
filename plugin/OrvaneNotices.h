#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace orvane
{

/** What the processor tells its editor without waiting: new readings after every chunk, a change of
    the averaging algorithm in effect, and a change of a host-visible parameter. Each is a counter
    that the noting thread (the audio thread, a host's thread or the message thread) bumps with one
    atomic operation; nothing is allocated, locked or queued.

    A Reader on the message thread remembers the counters it has seen and, when polled, hands on what
    changed since as the editor's messages: "AC" first, then "PC#" + index in index order, then "UM".
    Several readers may follow the same notices, each at its own pace. */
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
    /** One listener's view of the notices. Message thread (or any single thread). */
    class Reader
    {
    public:
        /** Starts from the notices' present state: only later notices are handed on. */
        explicit Reader (const OrvaneNotices& notices);

        /** Hands every message due since the last poll to handle, in the order above. */
        void poll (const std::function<void (const juce::String&)>& handle);
        /** The messages due since the last poll. */
        juce::StringArray takeMessages();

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

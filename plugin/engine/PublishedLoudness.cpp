/*
 * Hands a set of loudness readings from one writer to many readers without a lock. The sequence is
 * odd while the values are being stored and even when they are whole, and a reader keeps its copy
 * only if it saw the same even number before and after.
 */
#include "plugin/engine/PublishedLoudness.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace orvane
{
namespace
{
// The readings' floats in their declaration order.
constexpr float PublishedLoudness::Readings::*fields[] = {
    &PublishedLoudness::Readings::momentaryLufs,
    &PublishedLoudness::Readings::shortTermLufs,
    &PublishedLoudness::Readings::integratedLufs,
    &PublishedLoudness::Readings::loudnessRangeLu,
    &PublishedLoudness::Readings::maxMomentaryLufs,
    &PublishedLoudness::Readings::maxShortTermLufs,
    &PublishedLoudness::Readings::maxTruePeakDbtp,
    &PublishedLoudness::Readings::peakToLoudnessRatioLu,
};
} // namespace

PublishedLoudness::PublishedLoudness() noexcept
{
    for (auto& value : values)
        value.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

void PublishedLoudness::publish (const Readings& readings) noexcept
{
    const auto start = sequence.load (std::memory_order_relaxed);
    // The odd number must become visible before any new value, which the release fence ensures.
    sequence.store (start + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    for (int i = 0; i < numberOfValues; ++i)
        values[i].store (readings.*fields[i], std::memory_order_relaxed);
    sequence.store (start + 2, std::memory_order_release);
    // Counted last, so a reader that sees the new count also finds at least these readings.
    publications.fetch_add (1, std::memory_order_release);
}

void PublishedLoudness::publishRestart() noexcept
{
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    publish ({none, none, none, none, none, none, none, none});
}

PublishedLoudness::Readings PublishedLoudness::read() const noexcept
{
    Readings readings{};
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            for (int i = 0; i < numberOfValues; ++i)
                readings.*fields[i] = values[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            // If the sequence went from 4 to 6 during the copy, values may be mixed, so the loop
            // starts over.
            if (sequence.load (std::memory_order_relaxed) == before)
                return readings;
        }
        juce::Thread::yield();
    }
}
} // namespace orvane

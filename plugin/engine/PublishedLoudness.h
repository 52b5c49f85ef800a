#pragma once

#include "quarn/dsp/RealtimeLoudnessMeter.h"

#include <atomic>
#include <cstdint>

namespace orvane
{

/** The loudness readings as the audio thread last published them, for the editor and the tools to
    read without a lock.

    Threads: one writer, the audio thread (publish); any thread reads. The writer bumps a sequence
    counter around its stores; read() copies every value under that counter and retries while a
    publication is under way, so a reader never sees half of one. Every stored value is an atomic. */
class PublishedLoudness
{
public:
    using Readings = quarn::dsp::RealtimeLoudnessMeter::Readings;

    PublishedLoudness() noexcept;

    /** Publishes the readings whole. Writer thread. */
    void publish (const Readings& readings) noexcept;
    /** Publishes the readings of a restarted integration (every value NaN). Writer thread. */
    void publishRestart() noexcept;

    /** The last published readings. Any thread; spins, yielding, while the writer publishes. */
    Readings read() const noexcept;
    /** Publications since construction. Any thread. */
    std::uint64_t getNumberOfPublications() const noexcept { return publications.load (std::memory_order_acquire); }

private:
    static constexpr int numberOfValues = 8;
    std::atomic<float> values[numberOfValues];
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::uint64_t> publications{0};
};
} // namespace orvane

#pragma once

#include "support/AudioThreadProbe.h"

#include <cstdint>

/** Counts heap allocations and releases made on a thread while it is marked as the audio thread.

    The unit-test executable replaces every standard form of the global operator new and delete, and
    the C library's malloc family (which JUCE's containers, audio buffers and the FFT library use),
    with forwarders that count a call only while a ScopedAudioThread lives on the calling thread.
    Calls on other threads, and outside the guard, are not counted.

    Under AddressSanitizer its allocator's hooks count instead. Under ThreadSanitizer nothing is
    counted, isCounting() is false and tests skip their allocation checks.

    The mark is AudioThreadProbe's: a thread marked by either guard is counted by both. */
class AllocationCounter
{
public:
    /** Marks the calling thread as the audio thread for the guard's lifetime (guards may nest). */
    class ScopedAudioThread
    {
    public:
        ScopedAudioThread() noexcept;
        ~ScopedAudioThread();

        ScopedAudioThread (const ScopedAudioThread&) = delete;
        ScopedAudioThread& operator= (const ScopedAudioThread&) = delete;

    private:
        AudioThreadProbe::Scope scope;
    };

    /** True when this build counts (false under ThreadSanitizer). */
    static bool isCounting() noexcept;

    /** Allocations (operator new, malloc, calloc, realloc, aligned forms) counted so far, all threads. */
    static std::uint64_t getNumberOfAllocations() noexcept;
    /** Releases (operator delete, free, realloc) counted so far, all threads. */
    static std::uint64_t getNumberOfReleases() noexcept;
    /** Whether the calling thread is marked as the audio thread. */
    static bool isAudioThread() noexcept;
};

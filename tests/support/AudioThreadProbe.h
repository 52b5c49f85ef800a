#pragma once

#include <cstdint>
#include <ostream>

/** Counts, per thread, what a thread does while it is marked as the audio thread: heap allocations
    and releases, mutex, read-write-lock and semaphore acquisitions, condition-variable and futex
    calls, and the system calls write, read and open.

    The unit-test executable defines the C library's entry points for these (pthread_mutex_lock,
    sem_wait, syscall, write, open, ...) and forwards each call to the next definition found with
    dlsym (RTLD_NEXT), counting it first when the calling thread is marked. Since the executable
    comes first in symbol lookup, calls from JUCE, the C++ runtime and the libraries loaded at run
    time all pass through them. Allocations come from AllocationCounter (its replaced allocator, or
    the sanitizer allocator's hooks under AddressSanitizer).

    Under ThreadSanitizer nothing is defined (its own interceptors sit there): isCounting() is false
    and tests skip their checks on the counts, while their code still runs under the race detector.

    Use: construct a Scope on the thread under test, run the code, read getActivity() and assert
    isQuiet(). The counts are those of the calling thread since the Scope began. */
class AudioThreadProbe
{
public:
    /** What one thread did while marked. */
    struct Activity
    {
        std::uint64_t allocations = 0;      ///< operator new, malloc, calloc, realloc, aligned forms
        std::uint64_t releases = 0;         ///< operator delete, free, realloc
        std::uint64_t locks = 0;            ///< mutex, read-write lock and semaphore acquisitions (try forms too)
        std::uint64_t waits = 0;            ///< condition-variable waits and signals, futex system calls
        std::uint64_t writes = 0;           ///< write, writev, pwrite and the stdio output calls
        std::uint64_t reads = 0;            ///< read, readv, pread
        std::uint64_t opens = 0;            ///< open, openat, fopen and their 64-bit and checked forms
        std::uint64_t otherSystemCalls = 0; ///< syscall() with any number other than futex

        /** True when every count is zero. */
        bool isQuiet() const noexcept;

        Activity operator- (const Activity& earlier) const noexcept;
        Activity& operator+= (const Activity& more) noexcept;
    };

    /** Marks the calling thread as the audio thread for the Scope's lifetime (Scopes may nest). */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        /** What the calling thread did since this Scope began; call it on the Scope's own thread. */
        Activity getActivity() const noexcept;

    private:
        bool wasMarked;
        Activity atStart;
    };

    /** True when this build counts every kind (false under ThreadSanitizer). */
    static bool isCounting() noexcept;

    /** Whether the calling thread is marked. */
    static bool isMarked() noexcept;

    /** Running totals of the calling thread, counted only while it was marked. */
    static Activity getThreadTotals() noexcept;

    /** Leaves uncounted the locks, waits and system calls that code in [begin, end) makes itself:
        a test that loads a module through a host compiled into the test measures the module's code
        (and what it calls in the libraries it shares with the host), not the host's own code around
        it. Allocations are counted wherever they come from. Null for both counts everything again. */
    static void ignoreCallsFrom (const void* begin, const void* end) noexcept;

    /** Called by AllocationCounter for each allocation and release on a marked thread. */
    static void noteAllocation() noexcept;
    static void noteRelease() noexcept;
};

/** Prints the counts, so that a failed assertion shows what the thread did. */
std::ostream& operator<< (std::ostream& stream, const AudioThreadProbe::Activity& activity);

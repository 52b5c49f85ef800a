/*
 * Records, per thread, the calls that real-time code should avoid: allocations, locks, waits, file
 * access and other system calls. A Scope marks its thread and remembers the totals at that moment;
 * its activity is the difference since then. C library functions redefined here count the call if
 * the thread is marked, then forward it to the next definition found by the dynamic linker.
 * Allocations and releases arrive through the note functions, called by AllocationCounter. All
 * marks and totals are thread-local, so a Scope must be queried and destroyed on the thread that
 * created it.
 */
#include "support/AudioThreadProbe.h"

#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer intercepts many of the same functions itself, so the definitions below are left
// out of such a build.
#define ORVANE_AUDIO_THREAD_PROBE_ENABLED 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_AUDIO_THREAD_PROBE_ENABLED 0
#endif
#endif
#ifndef ORVANE_AUDIO_THREAD_PROBE_ENABLED
#if defined(__GLIBC__) && defined(__linux__)
// This test has to follow the standard includes, since __GLIBC__ is defined by the C library's
// headers and not by the compiler.
#define ORVANE_AUDIO_THREAD_PROBE_ENABLED 1
#else
#define ORVANE_AUDIO_THREAD_PROBE_ENABLED 0
#endif
#endif

#if ORVANE_AUDIO_THREAD_PROBE_ENABLED
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace
{
// Constant-initialised and trivially destructible: usable from any call, on any thread, at any time.
thread_local bool marked = false;
// Only ever grows while the thread lives; nothing resets it, so nested scopes can each measure
// from their own starting point.
thread_local AudioThreadProbe::Activity totals;
} // namespace

//==============================================================================
bool AudioThreadProbe::Activity::isQuiet() const noexcept
{
    return allocations == 0 && releases == 0 && locks == 0 && waits == 0 && writes == 0 && reads == 0 && opens == 0 && otherSystemCalls == 0;
}

AudioThreadProbe::Activity AudioThreadProbe::Activity::operator- (const Activity& earlier) const noexcept
{
    // The right-hand side must be the older snapshot of the same thread: 7 locks now and 4 earlier
    // give 3. The counters are unsigned, so swapped operands would wrap to huge values.
    Activity difference;
    difference.allocations = allocations - earlier.allocations;
    difference.releases = releases - earlier.releases;
    difference.locks = locks - earlier.locks;
    difference.waits = waits - earlier.waits;
    difference.writes = writes - earlier.writes;
    difference.reads = reads - earlier.reads;
    difference.opens = opens - earlier.opens;
    difference.otherSystemCalls = otherSystemCalls - earlier.otherSystemCalls;
    return difference;
}

AudioThreadProbe::Activity& AudioThreadProbe::Activity::operator+= (const Activity& more) noexcept
{
    // Adds up activity from separate measurements. A new field in Activity has to be added here,
    // in the subtraction, in isQuiet and in the stream output.
    allocations += more.allocations;
    releases += more.releases;
    locks += more.locks;
    waits += more.waits;
    writes += more.writes;
    reads += more.reads;
    opens += more.opens;
    otherSystemCalls += more.otherSystemCalls;
    return *this;
}

std::ostream& operator<< (std::ostream& stream, const AudioThreadProbe::Activity& activity)
{
    return stream << "{allocations " << activity.allocations << ", releases " << activity.releases << ", locks "
                  << activity.locks << ", waits " << activity.waits << ", writes " << activity.writes << ", reads "
                  << activity.reads << ", opens " << activity.opens << ", other system calls "
                  << activity.otherSystemCalls << "}";
}

//==============================================================================
AudioThreadProbe::Scope::Scope() noexcept :
    wasMarked (marked),
    atStart (totals)
{
    // Set after the initialisers have saved the previous mark and the totals, so the guard knows
    // what to restore and where its count begins.
    marked = true;
}

AudioThreadProbe::Scope::~Scope()
{
    // Restores rather than clears: when an inner guard ends inside an outer one the thread stays
    // marked, and only the outermost guard returns it to false.
    marked = wasMarked;
}

AudioThreadProbe::Activity AudioThreadProbe::Scope::getActivity() const noexcept
{
    // Reads the calling thread's totals, so the result is meaningful only on the thread that built
    // the scope. Calls made within nested scopes are included.
    return totals - atStart;
}

bool AudioThreadProbe::isCounting() noexcept
{
    // Both halves are needed: the definitions below supply locks, waits and file calls, while
    // allocations and releases come only from AllocationCounter.
    return ORVANE_AUDIO_THREAD_PROBE_ENABLED != 0 && AllocationCounter::isCounting();
}

bool AudioThreadProbe::isMarked() noexcept
{
    return marked;
}

AudioThreadProbe::Activity AudioThreadProbe::getThreadTotals() noexcept
{
    return totals;
}

void AudioThreadProbe::noteAllocation() noexcept
{
    // Checks the mark again, so a direct caller cannot add to the totals of an unmarked thread.
    if (marked)
        ++totals.allocations;
}

void AudioThreadProbe::noteRelease() noexcept
{
    if (marked)
        ++totals.releases;
}

#if !ORVANE_AUDIO_THREAD_PROBE_ENABLED
// Keeps callers linking in builds without the probe, where there is nothing to filter.
void AudioThreadProbe::ignoreCallsFrom (const void*, const void*) noexcept
{
}
#else
//==============================================================================
namespace
{
// Set while a stack is being printed, so that the calls the printing makes are neither counted by
// countCall nor traced in turn, which would recurse.
thread_local bool tracing = false;

/** With ORVANE_AUDIO_THREAD_TRACE set, prints the stack of each counted call to the standard error,
    to find where a count comes from. */
void traceCall() noexcept
{
    // The environment is read once, at the first counted call in the process; changing the
    // variable later has no effect.
    static const bool wanted = std::getenv ("ORVANE_AUDIO_THREAD_TRACE") != nullptr;
    if (!wanted || tracing)
        return;

    tracing = true;
    void* frames[32];
    const int depth = backtrace (frames, 32);
    // Writes straight to descriptor 2, the standard error, because this variant does not allocate
    // the strings with malloc as backtrace_symbols does.
    backtrace_symbols_fd (frames, depth, 2);
    static const char separator[] = "----\n";
    (void)!::write (2, separator, sizeof (separator) - 1);
    tracing = false;
}

/** The code whose own calls are not counted (see AudioThreadProbe::ignoreCallsFrom). */
std::atomic<std::uintptr_t> ignoredBegin{0}, ignoredEnd{0};

// The member pointer chooses which counter to raise, and caller is the return address of the
// intercepted function, that is, the code that called it.
inline void countCall (std::uint64_t AudioThreadProbe::Activity::*field, const void* caller) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    // The ignored range includes its start but not its end: with 0x1000 to 0x2000, a call from
    // 0x1000 is skipped and one from 0x2000 is counted. Both bounds start at 0, an empty range
    // that ignores nothing.
    if (marked && !tracing && !(address >= ignoredBegin.load (std::memory_order_relaxed) && address < ignoredEnd.load (std::memory_order_relaxed)))
    {
        ++(totals.*field);
        traceCall();
    }
}

/** The next definition of a C library function after this executable's, looked up once. dlsym takes
    no lock through these definitions (the dynamic linker's locks are the C library's internal ones). */
template <typename Function>
Function next (std::atomic<Function>& cache, const char* name, const char* version = nullptr) noexcept
{
    // Two threads may both find the cache empty and do the lookup; they store the same address, so
    // no lock is needed, and a lock here could re-enter these very functions.
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // If the named version does not exist, as on processors whose C library uses other version
        // labels, the plain lookup below takes over.
        void* symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
        if (symbol == nullptr)
            symbol = dlsym (RTLD_NEXT, name);
        function = reinterpret_cast<Function> (symbol);
        cache.store (function, std::memory_order_release);
    }
    return function;
}

// Forwards a call to the next definition of the function named like the one being defined.
#define ORVANE_FORWARD(field, type, name, ...)                                    \
    countCall (&AudioThreadProbe::Activity::field, __builtin_return_address (0)); \
    static std::atomic<type> nextFunction{nullptr};                               \
    return next (nextFunction, name) (__VA_ARGS__)

// This has to stay a macro. Expanded in each function, the return address is that function's
// caller and the static cache belongs to that function alone; in a shared helper the address would
// point into this file. It ends in a return, so it must be the last statement. Counting comes
// first, so calls that block or fail are counted too.
#define ORVANE_FORWARD_VERSIONED(field, type, name, version, ...)                 \
    countCall (&AudioThreadProbe::Activity::field, __builtin_return_address (0)); \
    static std::atomic<type> nextFunction{nullptr};                               \
    return next (nextFunction, name, version) (__VA_ARGS__)

using MutexFunction = int (*) (pthread_mutex_t*);
using TimedMutexFunction = int (*) (pthread_mutex_t*, const timespec*);
using RwlockFunction = int (*) (pthread_rwlock_t*);
using TimedRwlockFunction = int (*) (pthread_rwlock_t*, const timespec*);
using SemaphoreFunction = int (*) (sem_t*);
using TimedSemaphoreFunction = int (*) (sem_t*, const timespec*);
using ClockSemaphoreFunction = int (*) (sem_t*, clockid_t, const timespec*);
using ConditionWaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*);
using ConditionTimedWaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using ConditionClockWaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
using ConditionSignalFunction = int (*) (pthread_cond_t*);
using SpinFunction = int (*) (pthread_spinlock_t*);
using SyscallFunction = long (*) (long, long, long, long, long, long, long);
using WriteFunction = ssize_t (*) (int, const void*, size_t);
using PositionedWriteFunction = ssize_t (*) (int, const void*, size_t, off_t);
using VectorFunction = ssize_t (*) (int, const iovec*, int);
using ReadFunction = ssize_t (*) (int, void*, size_t);
using PositionedReadFunction = ssize_t (*) (int, void*, size_t, off_t);
using OpenFunction = int (*) (const char*, int, ...);
using OpenAtFunction = int (*) (int, const char*, int, ...);
using CheckedOpenFunction = int (*) (const char*, int);
using CheckedOpenAtFunction = int (*) (int, const char*, int);
using FopenFunction = FILE* (*)(const char*, const char*);
using FwriteFunction = size_t (*) (const void*, size_t, size_t, FILE*);
using FputsFunction = int (*) (const char*, FILE*);
using FputcFunction = int (*) (int, FILE*);
using FflushFunction = int (*) (FILE*);

// open's mode is read only when the flags create a file, as the C library does.
bool takesMode (int flags) noexcept
{
    // O_TMPFILE consists of several bits, one of them shared with O_DIRECTORY, so the whole mask
    // is compared; testing for any bit would take a plain directory open for a file creation.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
} // namespace

// C linkage and exact names let the dynamic linker bind calls from the shared libraries to these
// definitions first. Calls the C library makes internally do not pass through here.
extern "C"
{
    //==========================================================================
    // Locks
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        ORVANE_FORWARD (locks, MutexFunction, "pthread_mutex_lock", mutex);
    }
    // An attempt counts as a lock whether or not it succeeds; the forwarded result is not
    // examined.
    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        ORVANE_FORWARD (locks, MutexFunction, "pthread_mutex_trylock", mutex);
    }
    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* time)
    {
        ORVANE_FORWARD (locks, TimedMutexFunction, "pthread_mutex_timedlock", mutex, time);
    }
    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        ORVANE_FORWARD (locks, RwlockFunction, "pthread_rwlock_rdlock", lock);
    }
    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        ORVANE_FORWARD (locks, RwlockFunction, "pthread_rwlock_wrlock", lock);
    }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
    {
        ORVANE_FORWARD (locks, RwlockFunction, "pthread_rwlock_tryrdlock", lock);
    }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
    {
        ORVANE_FORWARD (locks, RwlockFunction, "pthread_rwlock_trywrlock", lock);
    }
    int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const timespec* time)
    {
        ORVANE_FORWARD (locks, TimedRwlockFunction, "pthread_rwlock_timedrdlock", lock, time);
    }
    int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const timespec* time)
    {
        ORVANE_FORWARD (locks, TimedRwlockFunction, "pthread_rwlock_timedwrlock", lock, time);
    }
    int pthread_spin_lock (pthread_spinlock_t* lock)
    {
        ORVANE_FORWARD (locks, SpinFunction, "pthread_spin_lock", lock);
    }
    int pthread_spin_trylock (pthread_spinlock_t* lock)
    {
        ORVANE_FORWARD (locks, SpinFunction, "pthread_spin_trylock", lock);
    }
    // The semaphore functions count as locks, while the condition functions below count as waits.
    int sem_wait (sem_t* semaphore)
    {
        ORVANE_FORWARD (locks, SemaphoreFunction, "sem_wait", semaphore);
    }
    int sem_trywait (sem_t* semaphore)
    {
        ORVANE_FORWARD (locks, SemaphoreFunction, "sem_trywait", semaphore);
    }
    int sem_timedwait (sem_t* semaphore, const timespec* time)
    {
        ORVANE_FORWARD (locks, TimedSemaphoreFunction, "sem_timedwait", semaphore, time);
    }
    int sem_clockwait (sem_t* semaphore, clockid_t clock, const timespec* time)
    {
        ORVANE_FORWARD (locks, ClockSemaphoreFunction, "sem_clockwait", semaphore, clock, time);
    }

    //==========================================================================
    // Waits and wake-ups. The condition functions have an old and a current version in the C
    // library; the current one is asked for by name, as the linker binds them.
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        ORVANE_FORWARD_VERSIONED (waits, ConditionWaitFunction, "pthread_cond_wait", "GLIBC_2.3.2", condition, mutex);
    }
    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* time)
    {
        ORVANE_FORWARD_VERSIONED (waits, ConditionTimedWaitFunction, "pthread_cond_timedwait", "GLIBC_2.3.2", condition,
                                  mutex, time);
    }
    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* time)
    {
        ORVANE_FORWARD (waits, ConditionClockWaitFunction, "pthread_cond_clockwait", condition, mutex, clock, time);
    }
    // Waking others is counted in the same field as waiting, so a thread that only signals is not
    // quiet either.
    int pthread_cond_signal (pthread_cond_t* condition)
    {
        ORVANE_FORWARD_VERSIONED (waits, ConditionSignalFunction, "pthread_cond_signal", "GLIBC_2.3.2", condition);
    }
    int pthread_cond_broadcast (pthread_cond_t* condition)
    {
        ORVANE_FORWARD_VERSIONED (waits, ConditionSignalFunction, "pthread_cond_broadcast", "GLIBC_2.3.2", condition);
    }

    // The C++ runtime's atomic waits, semaphores and latches call futex through syscall().
    long syscall (long number, ...)
    {
        va_list arguments;
        va_start (arguments, number);
        // The number of arguments passed is unknown, so six are always taken, the most a Linux
        // system call uses. The kernel ignores those that the requested call does not need.
        long a[6];
        for (auto& argument : a)
            argument = va_arg (arguments, long);
        va_end (arguments);

        // Every futex operation counts as a wait, wake-ups included; any other number, SYS_gettid
        // for example, goes to otherSystemCalls.
        countCall (number == SYS_futex ? &AudioThreadProbe::Activity::waits : &AudioThreadProbe::Activity::otherSystemCalls,
                   __builtin_return_address (0));
        static std::atomic<SyscallFunction> nextFunction{nullptr};
        return next (nextFunction, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    //==========================================================================
    // Writes: the system calls, and the stdio calls whose own writes the C library makes internally.
    ssize_t write (int file, const void* data, size_t size)
    {
        // The separator written by traceCall passes through here too; it is forwarded but not
        // counted, because tracing is set.
        ORVANE_FORWARD (writes, WriteFunction, "write", file, data, size);
    }
    ssize_t pwrite (int file, const void* data, size_t size, off_t offset)
    {
        ORVANE_FORWARD (writes, PositionedWriteFunction, "pwrite", file, data, size, offset);
    }
    // Code built for 64-bit file offsets binds to this separate symbol, so covering pwrite alone
    // would miss it. The same holds for the other names ending in 64.
    ssize_t pwrite64 (int file, const void* data, size_t size, off_t offset)
    {
        ORVANE_FORWARD (writes, PositionedWriteFunction, "pwrite64", file, data, size, offset);
    }
    ssize_t writev (int file, const iovec* vector, int count)
    {
        ORVANE_FORWARD (writes, VectorFunction, "writev", file, vector, count);
    }
    // Counts calls, not system writes: ten small fwrite calls add 10 even if the data only reaches
    // the stream's buffer.
    size_t fwrite (const void* data, size_t size, size_t count, FILE* stream)
    {
        ORVANE_FORWARD (writes, FwriteFunction, "fwrite", data, size, count, stream);
    }
    int fputs (const char* text, FILE* stream)
    {
        ORVANE_FORWARD (writes, FputsFunction, "fputs", text, stream);
    }
    int fputc (int character, FILE* stream)
    {
        ORVANE_FORWARD (writes, FputcFunction, "fputc", character, stream);
    }
    int putc (int character, FILE* stream)
    {
        ORVANE_FORWARD (writes, FputcFunction, "putc", character, stream);
    }
    // Counted even when the stream has nothing to flush.
    int fflush (FILE* stream)
    {
        ORVANE_FORWARD (writes, FflushFunction, "fflush", stream);
    }

    //==========================================================================
    // Reads
    ssize_t read (int file, void* data, size_t size)
    {
        ORVANE_FORWARD (reads, ReadFunction, "read", file, data, size);
    }
    ssize_t pread (int file, void* data, size_t size, off_t offset)
    {
        ORVANE_FORWARD (reads, PositionedReadFunction, "pread", file, data, size, offset);
    }
    ssize_t pread64 (int file, void* data, size_t size, off_t offset)
    {
        ORVANE_FORWARD (reads, PositionedReadFunction, "pread64", file, data, size, offset);
    }
    ssize_t readv (int file, const iovec* vector, int count)
    {
        ORVANE_FORWARD (reads, VectorFunction, "readv", file, vector, count);
    }

    //==========================================================================
    // Opens
    int open (const char* path, int flags, ...)
    {
        // Stays 0 when the caller passed no mode, since reading a missing variadic argument is
        // undefined. It is still forwarded, and the C library ignores it unless the flags create a
        // file.
        mode_t mode = 0;
        if (takesMode (flags))
        {
            va_list arguments;
            va_start (arguments, flags);
            // mode_t is an unsigned int on Linux, so it passes through variadic promotion
            // unchanged and can be read under its own type.
            mode = va_arg (arguments, mode_t);
            va_end (arguments);
        }
        ORVANE_FORWARD (opens, OpenFunction, "open", path, flags, mode);
    }
    int open64 (const char* path, int flags, ...)
    {
        mode_t mode = 0;
        if (takesMode (flags))
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = va_arg (arguments, mode_t);
            va_end (arguments);
        }
        ORVANE_FORWARD (opens, OpenFunction, "open64", path, flags, mode);
    }
    int openat (int directory, const char* path, int flags, ...)
    {
        mode_t mode = 0;
        if (takesMode (flags))
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = va_arg (arguments, mode_t);
            va_end (arguments);
        }
        ORVANE_FORWARD (opens, OpenAtFunction, "openat", directory, path, flags, mode);
    }
    int openat64 (int directory, const char* path, int flags, ...)
    {
        mode_t mode = 0;
        if (takesMode (flags))
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = va_arg (arguments, mode_t);
            va_end (arguments);
        }
        ORVANE_FORWARD (opens, OpenAtFunction, "openat64", directory, path, flags, mode);
    }
    // The C library's fortified headers can turn an open without a mode into this call. Forwarding
    // to the same checked function, rather than to open, keeps its check of the flags.
    int __open_2 (const char* path, int flags)
    {
        ORVANE_FORWARD (opens, CheckedOpenFunction, "__open_2", path, flags);
    }
    int __open64_2 (const char* path, int flags)
    {
        ORVANE_FORWARD (opens, CheckedOpenFunction, "__open64_2", path, flags);
    }
    int __openat_2 (int directory, const char* path, int flags)
    {
        ORVANE_FORWARD (opens, CheckedOpenAtFunction, "__openat_2", directory, path, flags);
    }
    // Adds a single open, as the C library opens the file internally without coming back through
    // open above.
    FILE* fopen (const char* path, const char* mode)
    {
        ORVANE_FORWARD (opens, FopenFunction, "fopen", path, mode);
    }
    FILE* fopen64 (const char* path, const char* mode)
    {
        ORVANE_FORWARD (opens, FopenFunction, "fopen64", path, mode);
    }
}
//==============================================================================
void AudioThreadProbe::ignoreCallsFrom (const void* begin, const void* end) noexcept
{
    // There is one range for the whole process, and a new call replaces the old one. The two
    // stores are separate, so another thread may briefly see the new start with the old end; set
    // the range before measuring.
    ignoredBegin.store (reinterpret_cast<std::uintptr_t> (begin), std::memory_order_relaxed);
    ignoredEnd.store (reinterpret_cast<std::uintptr_t> (end), std::memory_order_relaxed);
}
#endif

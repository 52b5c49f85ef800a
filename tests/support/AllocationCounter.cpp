/*
 * Counts heap traffic on marked threads by standing between the program and its allocator. In a
 * normal Linux build the global operators and the malloc family are defined here; each counts
 * first, then forwards to the C library's internal entry points. With AddressSanitizer, registered
 * hooks feed the same two counting helpers instead. Both helpers ask AudioThreadProbe whether the
 * thread is marked, then raise a process-wide atomic and that thread's own total. The public
 * getters read the atomics, which are never reset, so a test compares values taken before and
 * after the code it measures.
 */
#include "support/AllocationCounter.h"

#include "support/AudioThreadProbe.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define ORVANE_ALLOCATION_COUNTER_ENABLED 0
#elif defined(__SANITIZE_ADDRESS__)
#define ORVANE_ALLOCATION_COUNTER_ENABLED 0
// The two switches are never both 1: here the sanitizer keeps its own allocator and is only
// observed, so no replacement functions are compiled.
#define ORVANE_ALLOCATION_COUNTER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVANE_ALLOCATION_COUNTER_ENABLED 0
#elif __has_feature(address_sanitizer)
#define ORVANE_ALLOCATION_COUNTER_ENABLED 0
#define ORVANE_ALLOCATION_COUNTER_HOOKS 1
#endif
#endif
#ifndef ORVANE_ALLOCATION_COUNTER_HOOKS
#define ORVANE_ALLOCATION_COUNTER_HOOKS 0
#endif
#ifndef ORVANE_ALLOCATION_COUNTER_ENABLED
#if defined(__GLIBC__) || defined(__linux__)
#define ORVANE_ALLOCATION_COUNTER_ENABLED 1
#else
#define ORVANE_ALLOCATION_COUNTER_ENABLED 0
#endif
#endif

namespace
{
// Constant-initialised: usable from the first allocation of the process on, before any constructor.
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> releases{0};

// Unused when both switches are 0, hence the attribute. It must not allocate, since it runs inside
// malloc itself.
[[maybe_unused]] inline void countAllocation() noexcept
{
    if (AudioThreadProbe::isMarked())
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        AudioThreadProbe::noteAllocation();
    }
}

[[maybe_unused]] inline void countRelease (const volatile void* pointer) noexcept
{
    // Releasing null frees nothing, so it is not counted; delete and free of null are ordinary
    // calls.
    if (pointer != nullptr && AudioThreadProbe::isMarked())
    {
        // Relaxed order is enough: the counter only has to lose no increments and publishes no
        // other data.
        releases.fetch_add (1, std::memory_order_relaxed);
        AudioThreadProbe::noteRelease();
    }
}
} // namespace

#if ORVANE_ALLOCATION_COUNTER_HOOKS
// The sanitizer runtime's hook registration (declared here: not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*allocation) (const volatile void*, std::size_t),
                                                          void (*release) (const volatile void*));

namespace
{
// AddressSanitizer's allocator calls these for every allocation and release it serves.
void allocationHook (const volatile void*, std::size_t) noexcept
{
    countAllocation();
}

void releaseHook (const volatile void* pointer) noexcept
{
    countRelease (pointer);
}

// Registration happens during this file's dynamic initialisation, so allocations made earlier in
// the process are not reported to the hooks.
[[maybe_unused]] const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (allocationHook, releaseHook) != 0;
} // namespace
#endif

// The scope member does all the work: building it marks the thread, and destroying it restores the
// earlier mark.
AllocationCounter::ScopedAudioThread::ScopedAudioThread() noexcept = default;

AllocationCounter::ScopedAudioThread::~ScopedAudioThread() = default;

bool AllocationCounter::isCounting() noexcept
{
    // Either mechanism is enough: 1 and 0 in a normal Linux build, 0 and 1 with AddressSanitizer,
    // 0 and 0 with ThreadSanitizer, which gives false.
    return ORVANE_ALLOCATION_COUNTER_ENABLED != 0 || ORVANE_ALLOCATION_COUNTER_HOOKS != 0;
}

std::uint64_t AllocationCounter::getNumberOfAllocations() noexcept
{
    return allocations.load();
}

std::uint64_t AllocationCounter::getNumberOfReleases() noexcept
{
    return releases.load();
}

bool AllocationCounter::isAudioThread() noexcept
{
    return AudioThreadProbe::isMarked();
}

#if ORVANE_ALLOCATION_COUNTER_ENABLED
//==============================================================================
// The C library's allocator under its internal names; the replacements below forward to it.
extern "C"
{
    // Forwarding to these names rather than to malloc or free prevents endless recursion, and
    // keeps one operator new from being counted a second time as a malloc.
    void* __libc_malloc (std::size_t);
    void __libc_free (void*);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
}

namespace
{
bool isPowerOfTwo (std::size_t value) noexcept
{
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 12 & 11
    // is 8. Zero needs its own test because it would pass the mask.
    return value != 0 && (value & (value - 1)) == 0;
}

void* allocateOrThrow (std::size_t size)
{
    // operator new must return a non-null pointer even for zero bytes, while malloc may answer
    // such a request with null, which would look like a failure here.
    if (size == 0)
        size = 1;

    for (;;)
    {
        if (void* pointer = __libc_malloc (size))
            return pointer;

        // Fetched again on each round, because a handler may free memory, install another handler
        // or remove itself. The loop ends on success, when no handler is set, or when the handler
        // throws.
        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    const auto bytes = static_cast<std::size_t> (alignment);
    if (size == 0)
        size = 1;

    for (;;)
    {
        // Small alignments are raised to the size of a pointer: with 8-byte pointers, 4 becomes 8
        // and 64 stays 64.
        if (void* pointer = __libc_memalign (bytes < sizeof (void*) ? sizeof (void*) : bytes, size))
            return pointer;

        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* countedNew (std::size_t size)
{
    // Counted before the attempt, so a request that fails still counts, and retries through the
    // new-handler add nothing more.
    countAllocation();
    return allocateOrThrow (size);
}

void* countedNew (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    return allocateAlignedOrThrow (size, alignment);
}

void* countedNewNoThrow (std::size_t size) noexcept
{
    countAllocation();
    // Catches whatever the new-handler throws as well as bad_alloc; an exception leaving this
    // noexcept function would end the program.
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* countedNewNoThrow (std::size_t size, std::align_val_t alignment) noexcept
{
    countAllocation();
    try
    {
        return allocateAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void countedDelete (void* pointer) noexcept
{
    // Counted while the pointer is still valid, before the block goes back to the allocator.
    countRelease (pointer);
    __libc_free (pointer);
}
} // namespace

//==============================================================================
void* operator new (std::size_t size)
{
    return countedNew (size);
}
void* operator new[] (std::size_t size)
{
    return countedNew (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedNewNoThrow (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedNewNoThrow (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return countedNew (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return countedNew (size, alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedNewNoThrow (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedNewNoThrow (size, alignment);
}

// Every form of delete ends in the same free, which accepts blocks from both malloc and memalign,
// so the size and alignment arguments can be dropped.
void operator delete (void* pointer) noexcept
{
    countedDelete (pointer);
}
void operator delete[] (void* pointer) noexcept
{
    countedDelete (pointer);
}
void operator delete (void* pointer, const std::nothrow_t&) noexcept
{
    countedDelete (pointer);
}
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept
{
    countedDelete (pointer);
}
void operator delete (void* pointer, std::size_t) noexcept
{
    countedDelete (pointer);
}
void operator delete[] (void* pointer, std::size_t) noexcept
{
    countedDelete (pointer);
}
void operator delete (void* pointer, std::align_val_t) noexcept
{
    countedDelete (pointer);
}
void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    countedDelete (pointer);
}
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    countedDelete (pointer);
}
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    countedDelete (pointer);
}
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedDelete (pointer);
}
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedDelete (pointer);
}

//==============================================================================
// The malloc family, replaced in the executable as the C library allows: every shared library of
// the process (the C++ runtime, the FFT library loaded at run time) calls these.
extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void free (void* pointer)
    {
        countRelease (pointer);
        __libc_free (pointer);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        // A resize counts as one release and one allocation, even if the block stays in place. A
        // null pointer counts only as an allocation, and a non-null pointer with size 0 only as a
        // release.
        countRelease (pointer);
        if (size != 0 || pointer == nullptr)
            countAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // Refused requests are not counted and leave the result untouched. With 8-byte pointers,
        // 16 passes, 4 is too small, and 24 is a multiple of 8 but not a power of two.
        if (!isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        countAllocation();
        void* pointer = __libc_memalign (alignment, size);
        // The error is returned rather than set in errno, and the caller's pointer is written only
        // on success.
        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void* valloc (std::size_t size)
    {
        countAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        countAllocation();
        return __libc_pvalloc (size);
    }
}
#endif

// The audio-thread probe sees what a marked thread does, and only that: a zero in a real-time test
// means the code did nothing of the kind, not that the probe was blind.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/AudioThreadProbe.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/futex.h>
#include <mutex>
#include <shared_mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
using Activity = AudioThreadProbe::Activity;

// A row pairs an action with a pointer to the Activity count it must raise, so one loop can check
// every kind.
struct ControlCase
{
    const char* name;
    std::function<void()> action;
    std::uint64_t Activity::*field;
};

void lockJuceCriticalSection()
{
    juce::CriticalSection section;
    const juce::ScopedLock lock (section);
}

// Takes the exclusive and the shared path in turn, with nobody contending: an acquisition counts
// even when it never blocks.
void lockStdMutexes()
{
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    std::shared_mutex shared;
    shared.lock_shared();
    shared.unlock_shared();
}

void allocate()
{
    // The volatile pointer keeps the compiler from dropping the unused malloc and free pair, which
    // would leave nothing to count.
    void* volatile pointer = std::malloc (8);
    std::free (pointer);
}

void writeToNull()
{
    // Opening and writing in one action lets it serve both the "write" and the "open" rows.
    const int file = ::open ("/dev/null", O_WRONLY);
    (void)!::write (file, "x", 1);
    ::close (file);
}

// Calls syscall() directly; the futex number makes it count as a wait and not among the other
// system calls.
void wakeFutex()
{
    // A wake with nobody waiting: the system call returns at once.
    std::atomic<int> word{0};
    ::syscall (SYS_futex, reinterpret_cast<int*> (&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void logALine()
{
    juce::Logger::outputDebugString ("audio thread probe: a logged line");
}
} // namespace

TEST (AudioThreadProbe, CountsEachKindOfWaitingCallOnTheMarkedThread)
{
    if (!AudioThreadProbe::isCounting())
        GTEST_SKIP() << "ThreadSanitizer's interceptors stand where the probe's would";

    const ControlCase cases[] = {
        {"juce::CriticalSection", lockJuceCriticalSection, &Activity::locks},
        {"std::mutex and std::shared_mutex", lockStdMutexes, &Activity::locks},
        {"malloc", allocate, &Activity::allocations},
        {"new", []
         {
             int* volatile pointer = new int (3); // volatile: the pair may not be elided
             delete pointer;
         },
         &Activity::allocations},
        {"write", writeToNull, &Activity::writes},
        {"open", writeToNull, &Activity::opens},
        {"read", []
         {
             const int file = ::open ("/dev/zero", O_RDONLY);
             char byte;
             (void)!::read (file, &byte, 1);
             ::close (file);
         },
         &Activity::reads},
        {"futex", wakeFutex, &Activity::waits},
        {"debug output", logALine, &Activity::writes},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh Scope per row starts its counts at zero, so one row's calls cannot satisfy the
        // next. It follows SCOPED_TRACE, whose own allocations stay out.
        AudioThreadProbe::Scope scope;
        c.action();
        // Taken before the assertions, since the thread is still marked and their own work could
        // add to the counts.
        const auto activity = scope.getActivity();
        // More than zero and not an exact number: a library may make several such calls for one
        // action.
        EXPECT_GT (activity.*c.field, 0u) << activity;
        EXPECT_FALSE (activity.isQuiet());
    }
}

TEST (AudioThreadProbe, CountsNothingOutsideTheScopeOrOnOtherThreads)
{
    if (!AudioThreadProbe::isCounting())
        GTEST_SKIP() << "ThreadSanitizer's interceptors stand where the probe's would";

    const auto everything = []
    {
        lockStdMutexes();
        allocate();
        writeToNull();
        wakeFutex();
    };

    // The totals run on for the thread's whole life and earlier tests may have raised them, so
    // only the difference is checked.
    const auto before = AudioThreadProbe::getThreadTotals();
    everything();
    EXPECT_TRUE ((AudioThreadProbe::getThreadTotals() - before).isQuiet());

    AudioThreadProbe::Scope scope;
    EXPECT_TRUE (AudioThreadProbe::isMarked());
    std::thread other (everything);
    other.join(); // the join itself may wait on this thread: only the other thread's work is checked
    const auto afterJoin = scope.getActivity();
    // Only these two counts are checked because constructing the std::thread allocates on this
    // marked thread, so isQuiet() would not hold here.
    EXPECT_EQ (afterJoin.writes, 0u) << afterJoin;
    EXPECT_EQ (afterJoin.opens, 0u) << afterJoin;

    {
        AudioThreadProbe::Scope inner;
        // The inner Scope has its own baseline: what the outer one has already counted does not
        // show.
        EXPECT_TRUE (inner.getActivity().isQuiet());
    }
    // Ending the inner Scope must bring back the outer mark, not clear it.
    EXPECT_TRUE (AudioThreadProbe::isMarked());
}

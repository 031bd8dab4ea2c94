#include <gtest/gtest.h>

#include "plugin/MessageThreadHold.h"
#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "support/HostThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__) && defined(__x86_64__)
 #include <linux/filter.h>
 #include <linux/seccomp.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>

 #include <cerrno>
 #include <cstddef>
#endif

namespace message_thread_hold_test
{

// A host thread that makes and frees the processor while the message thread
// (here the test's main thread, dispatching) runs timers, as the LV2
// wrapper's own message thread does beside the host's threads.
namespace
{
using namespace std::chrono_literals;

// A timer firing every millisecond whose callback lasts a while: the message
// thread is inside it most of the time.
class BusyTimer final : private juce::Timer
{
public:
    BusyTimer() { startTimer (1); }
    ~BusyTimer() override { stopTimer(); }

    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };

private:
    void timerCallback() override
    {
        inside = true;
        const auto until = std::chrono::steady_clock::now() + 300us;
        while (std::chrono::steady_clock::now() < until)
        {
        }
        ++calls;
        inside = false;
    }
};

// Waits until the timer has called back `calls` more times, or a bound far
// past what a loaded machine takes to let the message thread run.
bool timerRuns (const BusyTimer& timer, int calls)
{
    const int from = timer.calls.load();
    const auto until = std::chrono::steady_clock::now() + testsupport::messageThreadComesWithin;
    while (timer.calls.load() - from < calls)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

// What a callback of the message thread saw of some work: whether one was
// under way when it began, and how many ran during it.
struct Overlap
{
    bool callbackUnderWay = false;
    int callbacksDuring = 0;
};

Overlap watch (BusyTimer& timer, bool held, const std::function<void()>& work)
{
    Overlap seen;
    qv::MessageThreadHold hold (held && qv::MessageThreadHold::neededOn (true));
    seen.callbackUnderWay = timer.inside.load();
    const int before = timer.calls.load();
    work();
    seen.callbacksDuring = timer.calls.load() - before;
    hold.release();
    return seen;
}
} // namespace

TEST (MessageThreadHold, NeededOnlyOnAnotherThreadThanARunningMessageThread)
{
    struct Case
    {
        bool onMessageThread;
        bool running;
        bool needed;
    };
    const Case cases[] = {
        { false, true, true },
        { false, false, false },
        { true, true, false },
        { true, false, false },
    };
    for (const auto& c : cases)
    {
        bool needed = ! c.needed;
        if (c.onMessageThread)
            needed = qv::MessageThreadHold::neededOn (c.running);
        else
            std::thread ([&] { needed = qv::MessageThreadHold::neededOn (c.running); }).join();
        EXPECT_EQ (needed, c.needed) << "on the message thread " << c.onMessageThread << ", running " << c.running;
    }

    // Not needed, not taken: nothing waits on a message thread that is not dispatching.
    std::thread ([]
    {
        qv::MessageThreadHold hold (qv::MessageThreadHold::neededOn (false));
        EXPECT_FALSE (hold.isHeld());
    }).join();
}

TEST (MessageThreadHold, ParksTheMessageThreadConcurrentWithAHostThreadsWork)
{
    BusyTimer timer;
    for (const bool held : { false, true })
    {
        Overlap seen;
        testsupport::onHostThread ([&]
        {
            // Let the timer get going before the work starts. The work lasts
            // a while, and unheld until callbacks ran during it, however late
            // a loaded machine lets the message thread run.
            timerRuns (timer, 2);
            seen = watch (timer, held, [&] {
                std::this_thread::sleep_for (40ms);
                if (! held)
                    timerRuns (timer, 2);
            });
        });
        if (held)
        {
            EXPECT_FALSE (seen.callbackUnderWay);
            EXPECT_EQ (seen.callbacksDuring, 0);
        }
        else
        {
            // The hazard held off: the message thread runs callbacks all along.
            EXPECT_GT (seen.callbacksDuring, 0);
        }
    }
}

TEST (MessageThreadHold, AProcessorMadeAndFreedOffTheMessageThreadConcurrentWithItsTimersMeetsNoCallback)
{
    BusyTimer timer;
    Overlap made;
    Overlap freed;
    int callbacksBetween = 0;
    testsupport::onHostThread ([&]
    {
        std::unique_ptr<OrvoProcessor> processor;
        made = watch (timer, true, [&] { processor = std::make_unique<OrvoProcessor>(); });

        // Its own timers (the parameter tree's, MIDI learn's) run meanwhile.
        const int before = timer.calls.load();
        processor->getParameters()[0]->setValueNotifyingHost (0.25f);
        std::this_thread::sleep_for (150ms);
        timerRuns (timer, 1);
        callbacksBetween = timer.calls.load() - before;

        freed = watch (timer, true, [&] { processor.reset(); });
    });

    EXPECT_GT (callbacksBetween, 0);
    for (const auto& seen : { made, freed })
    {
        EXPECT_FALSE (seen.callbackUnderWay);
        EXPECT_EQ (seen.callbacksDuring, 0);
    }
}

namespace
{
int threadsInProcess()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        juce::ignoreUnused (entry);
        ++count;
    }
    return count;
}

// Thread starts refused as a host at its thread or memory limit refuses
// them: std::thread throws std::system_error with EAGAIN.
std::atomic<int> startsToRefuse { 0 };
std::atomic<int> startsTried { 0 };

std::thread refusingStart (qv::HoldWatchdog& watchdog)
{
    ++startsTried;
    if (startsToRefuse > 0)
    {
        --startsToRefuse;
        throw std::system_error (EAGAIN, std::generic_category(), "thread start refused");
    }
    return qv::HoldWatchdog::startStandardThread (watchdog);
}

// Keeps the message thread busy in a callback of its own until released, or
// for a while far longer than any bound a test gives a host's call.
struct BusyMessageThread
{
    BusyMessageThread()
    {
        juce::MessageManager::callAsync ([this]
        {
            inside = true;
            const auto until = std::chrono::steady_clock::now() + testsupport::messageThreadComesWithin;
            while (! released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (1ms);
            inside = false;
            done = true;
        });
    }
    std::atomic<bool> inside { false };
    std::atomic<bool> released { false };
    std::atomic<bool> done { false };
};
} // namespace

// A host's save or restore with the message thread free or busy, and with
// thread starts refused: it never waits past the bound, never throws, and
// says in one line when it went on without parking the message thread. The
// save itself comes out the same every time.
TEST (MessageThreadHold, AHostCallWaitsNoLongerThanTheBoundAndGoesOnWithoutWhereThreadsCannotStart)
{
    OrvoProcessor processor;
    juce::MemoryBlock plain;
    processor.getStateInformation (plain);

    struct Case
    {
        const char* name;
        bool busy;
        int refusals;
        std::vector<bool> heldPerCall;
        const char* line; // what each call not held says
    };
    const Case cases[] = {
        { "free", false, 0, { true, true }, nullptr },
        { "busy", true, 0, { false }, "did not come within the bound" },
        { "thread starts refused", false, 1000, { false, false }, "could not start the thread" },
        { "busy, thread starts refused", true, 1000, { false }, "could not start the thread" },
        { "a thread start refused once", false, 1, { false, true }, "could not start the thread" },
    };
    // The busy message thread stays busy until the calls are done, so a call
    // that waits past its bound waits far past it. Where the message thread
    // is free, the call waits for it as long as a loaded machine may take to
    // let it run: that it comes is what those cases judge.
    constexpr auto busyBound = 300ms;

    for (const auto& c : cases)
    {
        startsToRefuse = c.refusals;
        startsTried = 0;
        qv::HoldWatchdog watchdog (refusingStart);
        std::unique_ptr<BusyMessageThread> busy;
        if (c.busy)
            busy = std::make_unique<BusyMessageThread>();
        const std::chrono::milliseconds bound = c.busy ? busyBound : testsupport::messageThreadComesWithin;

        std::vector<bool> held;
        std::vector<std::chrono::milliseconds> waited;
        bool threw = false;
        int sameSaves = 0;
        testing::internal::CaptureStderr();
        testsupport::onHostThread ([&]
        {
            while (busy != nullptr && ! busy->inside)
                std::this_thread::sleep_for (1ms);
            for (size_t call = 0; call < c.heldPerCall.size(); ++call)
            {
                const auto start = std::chrono::steady_clock::now();
                try
                {
                    qv::MessageThreadHold hold;
                    qv::MessageThreadHold::takeForHostCall (hold, true, bound, watchdog);
                    waited.push_back (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start));
                    held.push_back (hold.isHeld());
                    juce::MemoryBlock block;
                    processor.getStateInformation (block);
                    sameSaves += block == plain ? 1 : 0;
                }
                catch (...)
                {
                    threw = true;
                }
            }
            if (busy != nullptr)
                busy->released = true;
        });
        const auto errors = testing::internal::GetCapturedStderr();
        while (busy != nullptr && ! busy->done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_FALSE (threw) << c.name;
        EXPECT_EQ (held, c.heldPerCall) << c.name;
        EXPECT_EQ (sameSaves, (int) c.heldPerCall.size()) << c.name;
        const auto unheld = (int) std::count (c.heldPerCall.begin(), c.heldPerCall.end(), false);
        EXPECT_EQ ((int) std::count (errors.begin(), errors.end(), '\n'), unheld) << c.name << ": " << errors;
        if (c.line != nullptr)
        {
            EXPECT_NE (errors.find (c.line), std::string::npos) << c.name << ": " << errors;
        }
        for (size_t call = 0; call < waited.size(); ++call)
        {
            if (c.busy && c.refusals == 0)
            {
                EXPECT_GE (waited[call].count(), bound.count()) << c.name;
            }
            EXPECT_LT (waited[call].count(), (bound + 60s).count()) << c.name << ", call " << call;
        }
        // A refused start is tried again at the next call, never more than once a call.
        EXPECT_LE (startsTried.load(), (int) c.heldPerCall.size()) << c.name;
    }
}

// The bound is kept by one thread for the whole process: a host saving and
// restoring again and again leaves no thread behind and makes no heap call
// of its own (the framework posts one message to park the thread; a thread
// started per call took three or four heap calls more).
TEST (MessageThreadHold, HostCallsStartNoThreadAndMakeNoHeapCallOfTheirOwn)
{
    constexpr int calls = 50;
    int threadsBefore = 0, mostThreads = 0, held = 0;
    std::size_t allocations = 0, framework = 0;
    testsupport::onHostThread ([&]
    {
        {
            qv::MessageThreadHold first; // starts the watchdog, once for the process
            qv::MessageThreadHold::takeForHostCall (first, true, testsupport::messageThreadComesWithin);
        }
        threadsBefore = mostThreads = threadsInProcess();
        for (int i = 0; i < calls; ++i)
        {
            {
                // What the framework's own lock costs, for comparison.
                const testsupport::AllocationCounter counter;
                const juce::MessageManager::Lock lock;
                lock.enter();
                lock.exit();
                framework += counter.allocations();
            }
            {
                const testsupport::AllocationCounter counter;
                qv::MessageThreadHold hold;
                qv::MessageThreadHold::takeForHostCall (hold, true, testsupport::messageThreadComesWithin);
                held += hold.isHeld() ? 1 : 0;
                hold.release();
                allocations += counter.allocations();
            }
            mostThreads = std::max (mostThreads, threadsInProcess());
        }
    });
    EXPECT_EQ (held, calls);
    EXPECT_EQ (mostThreads, threadsBefore);
    EXPECT_LE (allocations, framework) << "heap calls in " << calls << " host calls, against " << framework
                                       << " for the framework's lock alone";
}

#if defined(__linux__) && defined(__x86_64__)
namespace
{
/** From now on, this thread (and only this one) cannot start a thread: the
    system answers EAGAIN, as it does to a host at its thread limit. */
bool refuseThreadStartsOnThisThread()
{
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned int) offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 2, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, 435 /* clone3 */, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
    };
    sock_fprog program { (unsigned short) std::size (filter), filter };
    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

// The same with the system itself refusing: nothing escapes the host's call,
// and the save comes out as it would without the hold.
TEST (MessageThreadHold, AHostCallOnAThreadThatCannotStartThreadsSavesWithoutThrowing)
{
    OrvoProcessor processor;
    juce::MemoryBlock plain;
    processor.getStateInformation (plain);

    bool refused = false, threw = false, saved = false, held = false;
    testing::internal::CaptureStderr();
    testsupport::onHostThread ([&]
    {
        refused = refuseThreadStartsOnThisThread();
        try
        {
            qv::MessageThreadHold hold;
            qv::MessageThreadHold::takeForHostCall (hold, true);
            held = hold.isHeld();
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            saved = block == plain;
        }
        catch (...)
        {
            threw = true;
        }
    });
    const auto errors = testing::internal::GetCapturedStderr();
    if (! refused)
        GTEST_SKIP() << "this system does not let a thread refuse its own thread starts";
    EXPECT_FALSE (threw);
    EXPECT_TRUE (saved);
    // Where an earlier test in this process started the watchdog, the hold
    // is had; otherwise the call says it went on without.
    if (! held)
    {
        EXPECT_NE (errors.find ("could not start the thread"), std::string::npos) << errors;
    }
}
#endif

} // namespace message_thread_hold_test

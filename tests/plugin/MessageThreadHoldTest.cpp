#include <gtest/gtest.h>

#include "plugin/MessageThreadHold.h"
#include "plugin/OrvoProcessor.h"
#include "support/HostThread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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
            // Let the timer get going before the work starts.
            std::this_thread::sleep_for (20ms);
            seen = watch (timer, held, [] { std::this_thread::sleep_for (40ms); });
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

#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/*  Where a plug-in's wrapper runs a message thread of its own (LV2 and
    VST3 on Linux), that thread runs the processor's timers and async callbacks (the
    parameter tree's flush, MIDI learn's clock, the latency update) from the
    moment they are made, while the host makes and frees the instance on a
    thread of its own. The framework lets a running timer be freed only on the
    message thread or under its lock: a callback already under way reads the
    freed object, and a timer callback about to start calls through a freed
    object's table; a callback under way while the processor is still being
    built meets half-made members.

    A MessageThreadHold parks the message thread under the message manager
    lock for as long as it is held: no callback is under way and none starts.
    It takes the lock only where one is needed: a message thread runs and it
    is not the calling thread (where the host drives the event loop itself, or
    the caller is the message thread, there is nothing to park). Taking it
    waits for the callback under way, if any, to end.

    The VST3 wrapper runs such a thread too (on Linux, until a host shows an
    editor and drives the event loop), and hosts save and restore on threads
    of their own meanwhile. There taking the lock must not wait for ever: that
    message thread calls into the host (restartComponent after a latency
    change), and a host that holds a lock of its own around setState and takes
    it in restartComponent would leave the two threads waiting on each other.
    tryTake gives up after a bound and the caller goes on without: the message
    thread has not come for that long, and where it waits in the host's own
    call for the caller's lock it comes back into the instrument only after
    the caller has returned. */

namespace qv
{
class MessageThreadHold
{
public:
    MessageThreadHold() = default;
    explicit MessageThreadHold (bool wanted) { take (wanted); }

    /** Whether the calling thread must park the message thread before it makes
        or frees what that thread's callbacks touch. */
    static bool neededOn (bool messageThreadRunning)
    {
        const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        return messageThreadRunning && messages != nullptr && ! messages->isThisTheMessageThread();
    }

    /** Parks the message thread if wanted and not parked yet; waits for it. */
    void take (bool wanted)
    {
        if (! wanted || isHeld())
            return;
        lock = std::make_unique<juce::MessageManager::Lock>();
        lock->enter();
    }

    /** Parks the message thread if wanted and not parked yet, waiting at most
        `bound` for it to come; returns whether it is parked (or was not wanted). */
    bool tryTake (bool wanted, std::chrono::milliseconds bound)
    {
        if (! wanted || isHeld())
            return true;

        auto attempt = std::make_unique<juce::MessageManager::Lock>();
        std::mutex m;
        std::condition_variable cv;
        bool answered = false;
        // tryEnter waits until the message thread takes the posted message or
        // the wait is aborted; this watchdog aborts it once the bound is up.
        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> guard (m);
            if (! cv.wait_for (guard, bound, [&] { return answered; }))
                attempt->abort();
        });
        const bool entered = attempt->tryEnter();
        {
            const std::lock_guard<std::mutex> guard (m);
            answered = true;
        }
        cv.notify_one();
        watchdog.join();

        if (entered)
            lock = std::move (attempt);
        return entered;
    }

    /** How long a host's call waits for the message thread before it goes
        on without parking it. */
    static constexpr std::chrono::milliseconds hostCallBound { 2000 };

    /** What a wrapper does around a host's save or restore: parks the
        message thread where neededOn says so, waiting at most `bound`, and
        says on standard error when it went on without. */
    static void takeForHostCall (MessageThreadHold& hold, bool messageThreadRunning,
                                 std::chrono::milliseconds bound = hostCallBound)
    {
        if (! hold.tryTake (neededOn (messageThreadRunning), bound))
            std::fputs ("The plug-in's message thread did not come within the bound (busy in the host?); "
                        "the state is saved or restored without parking it\n", stderr);
    }

    void release() noexcept
    {
        if (lock != nullptr)
            lock->exit();
        lock.reset();
    }

    bool isHeld() const noexcept { return lock != nullptr; }

    ~MessageThreadHold() { release(); }
    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;
};
} // namespace qv

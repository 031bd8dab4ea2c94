#pragma once

#include "plugin/HoldWatchdog.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <optional>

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
    the caller has returned. The bound is kept by the process's one
    HoldWatchdog thread, so a host's call starts no thread; the lock lives
    inside the hold, so the hold makes no heap call of its own (the
    framework posts one message to park the thread). Nothing here throws:
    where no watchdog can be had, the call goes on without the hold, as it
    would have before there was one. */

namespace qv
{
class MessageThreadHold
{
public:
    MessageThreadHold() = default;
    explicit MessageThreadHold (bool wanted) noexcept { take (wanted); }

    /** Whether the calling thread must park the message thread before it makes
        or frees what that thread's callbacks touch. */
    static bool neededOn (bool messageThreadRunning) noexcept
    {
        const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        return messageThreadRunning && messages != nullptr && ! messages->isThisTheMessageThread();
    }

    /** Parks the message thread if wanted and not parked yet; waits for it. */
    void take (bool wanted) noexcept
    {
        if (! wanted || isHeld())
            return;
        lock.emplace();
        lock->enter();
        held = juce::MessageManager::existsAndIsLockedByCurrentThread();
    }

    /** Parks the message thread if wanted and not parked yet, waiting at most
        `bound` for it to come, as timed by the watchdog. */
    HoldWatchdog::Outcome tryTake (bool wanted, std::chrono::milliseconds bound,
                                   HoldWatchdog& watchdog = HoldWatchdog::shared()) noexcept
    {
        if (! wanted || isHeld())
            return HoldWatchdog::Outcome::entered;

        // A fresh lock each time: one whose wait was given up may still have
        // the watchdog's abort pending.
        lock.emplace();
        const auto outcome = watchdog.tryEnter (*lock, bound);
        held = outcome == HoldWatchdog::Outcome::entered;
        if (! held)
            lock.reset();
        return outcome;
    }

    /** How long a host's call waits for the message thread before it goes
        on without parking it. */
    static constexpr std::chrono::milliseconds hostCallBound { 2000 };

    /** What a wrapper does around a host's save or restore: parks the
        message thread where neededOn says so, waiting at most `bound`, and
        says on standard error when it went on without. */
    static void takeForHostCall (MessageThreadHold& hold, bool messageThreadRunning,
                                 std::chrono::milliseconds bound = hostCallBound,
                                 HoldWatchdog& watchdog = HoldWatchdog::shared()) noexcept
    {
        switch (hold.tryTake (neededOn (messageThreadRunning), bound, watchdog))
        {
            case HoldWatchdog::Outcome::entered: break;
            case HoldWatchdog::Outcome::timedOut:
                std::fputs ("The plug-in's message thread did not come within the bound (busy in the host?); "
                            "the state is saved or restored without parking it\n", stderr);
                break;
            case HoldWatchdog::Outcome::noWatchdog:
                std::fputs ("The plug-in could not start the thread that bounds its wait for the message thread; "
                            "the state is saved or restored without parking it\n", stderr);
                break;
        }
    }

    void release() noexcept
    {
        if (lock.has_value())
            lock->exit();
        lock.reset();
        held = false;
    }

    bool isHeld() const noexcept { return held; }

    ~MessageThreadHold() { release(); }
    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    std::optional<juce::MessageManager::Lock> lock;
    bool held = false;
};
} // namespace qv

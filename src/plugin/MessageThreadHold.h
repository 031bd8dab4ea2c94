#pragma once

#include <juce_events/juce_events.h>

#include <optional>

/*  Where a plug-in's wrapper runs a message thread of its own (LV2 on
    Linux), that thread runs the processor's timers and async callbacks (the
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
    waits for the callback under way, if any, to end. */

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
        if (wanted && ! lock.has_value())
            lock.emplace();
    }

    void release() noexcept { lock.reset(); }

    bool isHeld() const noexcept { return lock.has_value(); }

private:
    std::optional<juce::MessageManagerLock> lock;
};
} // namespace qv

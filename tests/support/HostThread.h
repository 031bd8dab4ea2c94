#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/*  A host's own thread beside the plug-in's message thread: runs `work` on a
    thread of its own while the calling (message) thread keeps dispatching
    messages, so the processor's timers and async callbacks run meanwhile. */
namespace testsupport
{
/** How long a test waits for a message thread that is free to come (or for
    its timers to run): far past what a loaded machine takes to let it run.
    Tests that judge whether it comes wait this long, not a wrapper's bound. */
constexpr std::chrono::seconds messageThreadComesWithin { 120 };

inline void onHostThread (const std::function<void()>& work, int pumpMilliseconds = 2)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        work();
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMilliseconds);
    host.join();
}
} // namespace testsupport

#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

/*  A host's own thread beside the plug-in's message thread: runs `work` on a
    thread of its own while the calling (message) thread keeps dispatching
    messages, so the processor's timers and async callbacks run meanwhile. */
namespace testsupport
{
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

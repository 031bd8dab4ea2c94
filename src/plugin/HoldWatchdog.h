#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

/*  Gives up a wait for the message manager's lock once its bound is up.

    The framework's lock waits until the message thread takes the message it
    posts, or until another thread aborts the wait; it has no timed wait of
    its own. A HoldWatchdog is that other thread: one thread for the whole
    process, started at the first bounded wait and kept until the process
    (or the plug-in's library) ends, so a host's save or restore costs no
    thread, no heap call and no exception of its own. Waits are registered in
    a fixed table under one mutex; the thread sleeps until the earliest
    deadline and aborts each wait that reaches its deadline still waiting.

    Where the thread cannot be started (a host at its thread or memory
    limit), nothing is thrown: tryEnter says so, the caller goes on without
    the lock, and the next wait tries to start the thread again. How the
    thread is started can be replaced, so tests can refuse it as such a host
    would. */

namespace qv
{
class HoldWatchdog
{
public:
    /** Starts the watchdog's thread; throws std::system_error where the
        system refuses one, as std::thread does. */
    using ThreadStart = std::thread (*) (HoldWatchdog& watchdog);

    enum class Outcome
    {
        entered,  ///< the message thread is parked under the lock
        timedOut, ///< the message thread did not come within the bound
        noWatchdog ///< no watchdog thread could be had; the lock was not tried
    };

    explicit HoldWatchdog (ThreadStart howToStart = startStandardThread) noexcept : start (howToStart) {}

    ~HoldWatchdog()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    /** The process's one watchdog. */
    static HoldWatchdog& shared() noexcept
    {
        static HoldWatchdog watchdog;
        return watchdog;
    }

    /** Tries to enter the lock, giving up after `bound`. The lock must not be
        entered already; after timedOut it must not be entered again (its
        abort may still be pending): take a fresh one. */
    Outcome tryEnter (const juce::MessageManager::Lock& lock, std::chrono::milliseconds bound) noexcept
    {
        Wait* wait = nullptr;
        try
        {
            const std::lock_guard<std::mutex> guard (mutex);
            if (! running && ! startThread())
                return Outcome::noWatchdog;
            for (auto& w : waits)
            {
                if (w.lock == nullptr)
                {
                    wait = &w;
                    break;
                }
            }
            if (wait == nullptr)
                return Outcome::noWatchdog; // more waits at once than the table holds
            wait->lock = &lock;
            wait->deadline = std::chrono::steady_clock::now() + bound;
        }
        catch (...)
        {
            return Outcome::noWatchdog;
        }
        wake.notify_one();

        const bool entered = lock.tryEnter();
        {
            // A watchdog that already aborted the wait has cleared the entry.
            const std::lock_guard<std::mutex> guard (mutex);
            if (wait->lock == &lock)
                wait->lock = nullptr;
        }
        return entered ? Outcome::entered : Outcome::timedOut;
    }

    /** Whether the watchdog's thread runs (for tests). */
    bool isRunning() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return running;
    }

    static std::thread startStandardThread (HoldWatchdog& watchdog) { return std::thread ([&watchdog] { watchdog.run(); }); }

    HoldWatchdog (const HoldWatchdog&) = delete;
    HoldWatchdog& operator= (const HoldWatchdog&) = delete;

private:
    struct Wait
    {
        const juce::MessageManager::Lock* lock = nullptr;
        std::chrono::steady_clock::time_point deadline;
    };

    /** Under the mutex. */
    bool startThread() noexcept
    {
        try
        {
            thread = start (*this);
            running = thread.joinable();
        }
        catch (...)
        {
            running = false;
        }
        return running;
    }

    void run()
    {
        std::unique_lock<std::mutex> guard (mutex);
        while (! stopping)
        {
            auto earliest = std::chrono::steady_clock::time_point::max();
            for (const auto& w : waits)
                if (w.lock != nullptr && w.deadline < earliest)
                    earliest = w.deadline;

            if (earliest == std::chrono::steady_clock::time_point::max())
                wake.wait (guard);
            else
                wake.wait_until (guard, earliest);

            const auto now = std::chrono::steady_clock::now();
            for (auto& w : waits)
            {
                if (w.lock != nullptr && w.deadline <= now)
                {
                    w.lock->abort();
                    w.lock = nullptr;
                }
            }
        }
    }

    ThreadStart start;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::array<Wait, 64> waits {};
    bool running = false;
    bool stopping = false;
    std::thread thread;
};
} // namespace qv

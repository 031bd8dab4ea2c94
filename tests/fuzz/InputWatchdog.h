#pragma once

#include "fuzz/CrashStack.h"
#include "support/ProcessorTime.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

/*  A time limit on each input a replay runs. An input that takes longer
    ends the process with a line naming it and the stack of the replay where
    it hangs, so a reader that hangs fails the test at once and says on what,
    rather than stalling it until the test's own time limit ends it without a
    word of which input it was on. A crash while an input runs names the
    input and where it crashed (CrashStack.h).

    The limit is one of processor time: an input still working within it
    when the wall clock passes it (testsupport::isWorkingWithin) is given the
    limit's time again; one that waits without working is stopped. */

namespace replaywatch
{
/** Far above what the slowest input takes (a few seconds of processor time
    under the sanitizers), far below the test's own limit. */
inline std::chrono::seconds limitForOneInput()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::chrono::seconds (120);
#else
    return std::chrono::seconds (30);
#endif
}

class InputWatchdog
{
public:
    /** `replay` names the replay in the line: "corpus replay of user_preset". */
    explicit InputWatchdog (std::string replay, std::chrono::seconds limit = limitForOneInput())
        : what (std::move (replay)), seconds (limit),
          // Its own copy of standard error: a test may capture that while an input runs.
          errors (::dup (2)), crashes (what.c_str(), errors >= 0 ? errors : 2), thread ([this] { watch(); })
    {
    }

    ~InputWatchdog()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            quit = true;
        }
        changed.notify_all();
        thread.join();
        if (errors >= 0)
            ::close (errors);
    }

    /** Starts the clock for the named input, stopping the last one's. The
        thread that calls it is the one stopped, with its stack, past the limit. */
    void start (const std::string& input)
    {
        CrashStack::setInput (input.c_str());
        {
            const std::lock_guard<std::mutex> hold (lock);
            current = input;
            replayThread = ::pthread_self();
            replayThreadId = testsupport::threadId();
            cpuAtStart = testsupport::cpuSecondsOf (replayThread);
            deadline = std::chrono::steady_clock::now() + seconds;
            running = true;
        }
        changed.notify_all();
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            running = false;
        }
        changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> hold (lock);
        while (! quit)
        {
            if (! running)
            {
                changed.wait (hold);
                continue;
            }
            const auto until = deadline;
            if (changed.wait_until (hold, until) == std::cv_status::timeout && running && deadline == until)
            {
                if (isWorkingWithinTheLimit())
                {
                    deadline = until + seconds;
                    continue;
                }
                const auto line = what + ": " + current + " takes longer than " + std::to_string (seconds.count())
                                  + " s; the replay is stopped here\n";
                if (errors >= 0 && ::write (errors, line.data(), line.size()) < 0)
                    std::fputs (line.c_str(), stderr);
                // Stopped where it hangs, its stack printed; should the
                // signal not end the process, the watchdog does.
                ::pthread_kill (replayThread, SIGABRT);
                hold.unlock();
                std::this_thread::sleep_for (std::chrono::seconds (90));
                std::abort();
            }
        }
    }

    // Under the lock, with the input still running.
    bool isWorkingWithinTheLimit() const
    {
        return testsupport::isWorkingWithin ((double) seconds.count(), testsupport::cpuSecondsOf (replayThread) - cpuAtStart,
                                             replayThreadId);
    }

    const std::string what;
    const std::chrono::seconds seconds;
    const int errors;
    CrashStack crashes;
    std::mutex lock;
    std::condition_variable changed;
    std::string current;
    std::chrono::steady_clock::time_point deadline;
    double cpuAtStart = 0.0;
    pthread_t replayThread {};
    pid_t replayThreadId = 0;
    bool running = false, quit = false;
    std::thread thread; // last: starts once the rest is built
};
} // namespace replaywatch

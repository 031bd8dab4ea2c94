#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>

/*  The processor time each input takes, for fuzz/run.sh's second look at
    an input that timed out. libFuzzer's limit is on the wall clock: when the
    machine stalls (builds beside the run, memory running short) every
    target times out at once on inputs that take a fraction of the limit.
    The time a process spends on the processor does not grow with the load
    beside it, so the second look judges by that.

    Off unless ORVO_FUZZ_CPU_LIMIT names a whole number of seconds. Then
    each input is followed by the line
        orvo fuzz: the input ran in <ms> ms of CPU
    and one that runs past the limit ends the process with
        orvo fuzz: the input ran past <s> s of CPU
    (exit status 1). Only the second look sets it: its watching thread and
    its line an input would slow a fuzzing run. */

namespace fuzzclock
{
class InputClock
{
public:
    explicit InputClock (const char* limitSeconds)
        : limitMs (limitSeconds != nullptr ? std::atoll (limitSeconds) * 1000 : 0)
    {
        if (limitMs > 0)
            std::thread ([this] { watch(); }).detach();
    }

    void begin() noexcept
    {
        if (limitMs > 0)
            startMs.store (cpuMs());
    }

    void end() noexcept
    {
        if (limitMs <= 0)
            return;
        const auto took = cpuMs() - startMs.exchange (idle);
        std::fprintf (stderr, "orvo fuzz: the input ran in %lld ms of CPU\n", took);
        std::fflush (stderr);
    }

private:
    static constexpr long long idle = -1;

    /** The whole process's: an input's work on other threads counts too. */
    static long long cpuMs() noexcept
    {
        timespec now {};
        ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return (long long) now.tv_sec * 1000 + now.tv_nsec / 1000000;
    }

    [[noreturn]] void watch()
    {
        for (;;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            const auto start = startMs.load();
            if (start != idle && cpuMs() - start >= limitMs)
            {
                const auto line = "orvo fuzz: the input ran past " + std::to_string (limitMs / 1000) + " s of CPU\n";
                if (::write (2, line.data(), line.size()) < 0)
                    std::fputs (line.c_str(), stderr);
                ::_exit (1);
            }
        }
    }

    const long long limitMs;
    std::atomic<long long> startMs { idle };
};
} // namespace fuzzclock

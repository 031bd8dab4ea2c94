#pragma once

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <thread>

/*  The processor time a thread has spent. A test that bounds how long work
    takes judges it by this, not by the wall clock: on a loaded machine the
    wall clock runs on while the thread waits for a core, and the work is no
    slower for it. Processor time counts the system's time on the thread's
    behalf too (reading a file, faulting in memory). */
namespace testsupport
{
/** Seconds of processor time the given thread has spent so far; 0 where the
    system does not tell. */
inline double cpuSecondsOf (pthread_t thread)
{
    clockid_t clock {};
    timespec spent {};
    if (::pthread_getcpuclockid (thread, &clock) != 0 || ::clock_gettime (clock, &spent) != 0)
        return 0.0;
    return (double) spent.tv_sec + (double) spent.tv_nsec * 1.0e-9;
}

/** Whether work that has spent `spent` seconds of processor time over
    `waited` seconds of the wall clock still works within a `limit` of
    processor time: under the limit, and getting more than a hundredth of a
    core. Past the limit on the wall clock, such work met a machine too
    loaded to run it and is given the time; work that gets less waits
    without working (a deadlock) and is not. */
inline bool isWorkingWithin (double limit, double spent, double waited)
{
    return spent < limit && spent * 100.0 > waited;
}

/** Seconds of processor time `job` spent on the calling thread. */
inline double cpuSecondsFor (const std::function<void()>& job)
{
    const auto before = cpuSecondsOf (::pthread_self());
    job();
    return cpuSecondsOf (::pthread_self()) - before;
}

/** Works a tenth of the time for `wallTime` of the wall clock, as a thread
    does that a loaded machine gives a tenth of a core (or less: it works
    2 ms of processor time, then sleeps 18 ms). */
inline void workAsOnALoadedMachine (std::chrono::seconds wallTime)
{
    const auto end = std::chrono::steady_clock::now() + wallTime;
    while (std::chrono::steady_clock::now() < end)
    {
        const auto workUntil = cpuSecondsOf (::pthread_self()) + 0.002;
        while (cpuSecondsOf (::pthread_self()) < workUntil)
        {
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (18));
    }
}
} // namespace testsupport

#pragma once

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

/*  The processor time a thread has spent, and whether it is at work. A test
    that bounds how long work takes judges it by processor time, not by the
    wall clock: on a loaded machine the wall clock runs on while the thread
    waits for a core, and the work is no slower for it. Processor time counts
    the system's time on the thread's behalf too (reading a file, faulting in
    memory). */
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

/** The kernel's id of the calling thread, by which another reads its state. */
inline pid_t threadId()
{
    return (pid_t) ::syscall (SYS_gettid);
}

/** Whether the thread of this process with the kernel id `thread` is at
    work: running, or waiting only for a core or the disk, at any of ten
    looks over a tenth of a second. However loaded the machine, work waits
    only for those; a thread that waits for a lock, a pipe or a timer
    sleeps at each look. */
inline bool isAtWork (pid_t thread)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", (int) thread);
    for (int look = 0; look < 10; ++look)
    {
        if (look > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        char line[512] {};
        auto* file = std::fopen (path, "r");
        if (file == nullptr)
            return false;
        const bool read = std::fgets (line, sizeof (line), file) != nullptr;
        std::fclose (file);
        const char* name = read ? std::strrchr (line, ')') : nullptr;
        if (name != nullptr && name[1] == ' ' && (name[2] == 'R' || name[2] == 'D'))
            return true;
    }
    return false;
}

/** Whether work on the thread `thread` that has spent `spent` seconds of
    processor time still works within a `limit` of processor time: under the
    limit, and at work. Past the limit on the wall clock, such work met a
    machine too loaded to run it and is given the time; work that spent the
    limit spins, and work that sleeps waits for what may never come. */
inline bool isWorkingWithin (double limit, double spent, pid_t thread)
{
    return spent < limit && isAtWork (thread);
}

/** Seconds of processor time `job` spent on the calling thread. */
inline double cpuSecondsFor (const std::function<void()>& job)
{
    const auto before = cpuSecondsOf (::pthread_self());
    job();
    return cpuSecondsOf (::pthread_self()) - before;
}

/** Spends `seconds` of processor time on the calling thread while it gets
    about a tenth of a core and stays ready to run all along, as work does on
    a loaded machine: a thread of higher priority spins on the same core
    meanwhile. */
inline void workStarvedOfACore (double seconds)
{
    cpu_set_t one;
    CPU_ZERO (&one);
    if (const int core = ::sched_getcpu(); core >= 0)
        CPU_SET ((size_t) core, &one);
    ::sched_setaffinity (0, sizeof (one), &one);
    ::setpriority (PRIO_PROCESS, (id_t) threadId(), 10);
    std::atomic<bool> done { false };
    std::thread other ([&]
    {
        ::sched_setaffinity (0, sizeof (one), &one);
        ::setpriority (PRIO_PROCESS, (id_t) threadId(), 0);
        while (! done)
        {
        }
    });
    const auto until = cpuSecondsOf (::pthread_self()) + seconds;
    while (cpuSecondsOf (::pthread_self()) < until)
    {
    }
    done = true;
    other.join();
}
} // namespace testsupport

#pragma once

#include "support/ProcessorTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>

/*  Runs work that once hung (a reader looping for ever on a hostile
    document, or waiting for ever on a pipe) on a thread of its own and
    waits a generous bound of processor time for it: work still working
    within the bound when the wall clock passes it met a loaded machine and
    is given the time (isWorkingWithin). Work that spends the bound, or
    sleeps waiting, fails the test and ends the test's process: a thread
    stuck in a loop cannot be stopped, and the suite must fail rather than
    hang. Each test runs in a process of its own under ctest, so only the
    test that hung is lost. */
namespace testsupport
{
inline void withinBound (const std::string& what, std::chrono::seconds bound, const std::function<void()>& work)
{
    std::atomic<pid_t> workerId { 0 };
    std::packaged_task<void()> task ([&]
    {
        workerId = threadId();
        work();
    });
    auto done = task.get_future();
    std::thread worker (std::move (task));
    for (auto lookAt = std::chrono::steady_clock::now() + bound; done.wait_until (lookAt) != std::future_status::ready;
         lookAt += bound)
    {
        if (workerId == 0 || isWorkingWithin ((double) bound.count(), cpuSecondsOf (worker.native_handle()), workerId)
            || done.wait_for (std::chrono::seconds (0)) == std::future_status::ready)
            continue;
        ADD_FAILURE() << what << " did not return within " << bound.count() << " s of processor time, or waits without working";
        std::cout.flush();
        std::fprintf (stderr, "%s did not return within %lld s of processor time, or waits without working; the test process ends here\n",
                      what.c_str(), (long long) bound.count());
        std::fflush (stderr);
        std::_Exit (1);
    }
    worker.join();
    done.get();
}
} // namespace testsupport

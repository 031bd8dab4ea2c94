#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>

/*  Runs work that once hung (a reader looping for ever on a hostile
    document) on a thread of its own and waits a generous bound for it. Work
    still running then fails the test and ends the test's process: a thread
    stuck in a loop cannot be stopped, and the suite must fail rather than
    hang. Each test runs in a process of its own under ctest, so only the
    test that hung is lost. */
namespace testsupport
{
inline void withinBound (const std::string& what, std::chrono::seconds bound, const std::function<void()>& work)
{
    std::packaged_task<void()> task (work);
    auto done = task.get_future();
    std::thread worker (std::move (task));
    if (done.wait_for (bound) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " did not return within " << bound.count() << " s";
        std::cout.flush();
        std::fprintf (stderr, "%s did not return within %lld s; the test process ends here\n", what.c_str(),
                      (long long) bound.count());
        std::fflush (stderr);
        std::_Exit (1);
    }
    worker.join();
    done.get();
}
} // namespace testsupport

#include <gtest/gtest.h>

#include "support/ProcessorTime.h"
#include "support/WithinBound.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace within_bound_test
{

using namespace std::chrono_literals;

// Work a loaded machine runs slowly, past the bound on the wall clock but
// far under it in processor time, returns; work that spins, or sleeps
// waiting, ends the test's process once past the bound.
TEST (WithinBound, GivesWorkThatALoadedMachineSlowsTheTimeAndStopsOnlyAHang)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            testsupport::withinBound ("slow work", 1s, [] { testsupport::workStarvedOfACore (0.3); });
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "");

    const struct
    {
        const char* what;
        void (*hang)();
    } hangs[] = {
        { "spinning work", [] { for (volatile unsigned long turns = 0;; turns = turns + 1) {} } },
        { "waiting work", [] { for (;;) std::this_thread::sleep_for (10ms); } },
    };
    for (const auto& h : hangs)
        EXPECT_EXIT (testsupport::withinBound (h.what, 1s, h.hang), ::testing::ExitedWithCode (1),
                     std::string (h.what) + " did not return within 1 s of processor time");
}

} // namespace within_bound_test

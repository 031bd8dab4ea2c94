#include <gtest/gtest.h>

#include "fuzz/InputWatchdog.h"
#include "support/ProcessorTime.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace input_watchdog_test
{

/*  A replay that dies on an input, in a child process: the line it leaves
    names the replay, the input and the signal, and the stack beneath it
    names the function it died in, for each way a reader can die. */

namespace
{
// Each dies in a function of its own, whose name the stack must show.
[[gnu::noinline]] void writeToAnAddressNothingHolds()
{
    // Not null: the undefined-behaviour sanitizer would end the process
    // itself at a null pointer, before any signal.
    *reinterpret_cast<volatile int*> (std::uintptr_t { 8 }) = 1;
}

[[gnu::noinline]] void raiseBusError()
{
    std::raise (SIGBUS);
}

[[gnu::noinline]] void raiseArithmeticError()
{
    std::raise (SIGFPE);
}

[[gnu::noinline]] void failAnAssertion()
{
    std::abort();
}

[[gnu::noinline]] void waitForEver()
{
    for (;;)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
}

[[gnu::noinline]] void spinForEver()
{
    for (volatile unsigned long turns = 0;; turns = turns + 1)
    {
    }
}

// A third of a second of processor time with a tenth of a core: past a
// limit of one second on the wall clock, far under it in processor time.
[[gnu::noinline]] void workStarvedOfACore()
{
    testsupport::workStarvedOfACore (0.3);
}

struct Death
{
    const char* signal;
    void (*dieIn)();
    const char* function;
};

void replayDyingIn (void (*dieIn)(), std::chrono::seconds limit)
{
    replaywatch::InputWatchdog watchdog ("corpus replay of probe", limit);
    watchdog.start ("the-fatal-input");
    dieIn();
}
} // namespace

TEST (InputWatchdog, ADyingReplayNamesItsInputSignalAndTheFunctionItDiedIn)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const Death deaths[] = {
        { "SIGSEGV", writeToAnAddressNothingHolds, "writeToAnAddressNothingHolds" },
        { "SIGBUS", raiseBusError, "raiseBusError" },
        { "SIGFPE", raiseArithmeticError, "raiseArithmeticError" },
        { "SIGABRT", failAnAssertion, "failAnAssertion" },
    };
    for (const auto& death : deaths)
    {
        SCOPED_TRACE (death.signal);
        const auto expected = std::string ("corpus replay of probe: the-fatal-input ended with ") + death.signal
                              + "; the stack of the thread it struck:.*named:.*input_watchdog_test::\\(anonymous namespace\\)::"
                              + death.function + "\\(\\) at .*InputWatchdogTest\\.cpp:[0-9]+";
        EXPECT_DEATH (replayDyingIn (death.dieIn, std::chrono::seconds (60)), expected);
    }
}

#if defined(__SANITIZE_ADDRESS__)
[[gnu::noinline]] void readPastAHeapBlock()
{
    auto* block = new volatile char[8];
    const char past = block[8];
    delete[] block;
    (void) past;
}

// The address sanitizer ends the process after its report without a signal:
// the line naming the input follows the report.
TEST (InputWatchdog, ASanitizersReportIsFollowedByTheInputItMet)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (replayDyingIn (readPastAHeapBlock, std::chrono::seconds (60)),
                  "heap-buffer-overflow.*readPastAHeapBlock.*"
                  "corpus replay of probe: the-fatal-input ended with the sanitizer's report above");
}
#endif

// The stack is the one of the input that hangs, not the watchdog's own,
// whether it waits without working (stopped once the wall clock passes the
// limit) or spins (once it has spent the limit in processor time). The
// sanitizer build inlines the hanging function into its caller, and the line
// then names it bare ("(inlined by) waitForEver at ...").
TEST (InputWatchdog, AnInputPastItsLimitIsStoppedWhereItHangs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto& hang : { Death { "SIGABRT", waitForEver, "waitForEver" }, Death { "SIGABRT", spinForEver, "spinForEver" } })
    {
        SCOPED_TRACE (hang.function);
        EXPECT_DEATH (replayDyingIn (hang.dieIn, std::chrono::seconds (1)),
                      std::string ("corpus replay of probe: the-fatal-input takes longer than 1 s; the replay is stopped here.*"
                                   "ended with SIGABRT.*named:.*")
                          + hang.function + "(\\(\\))? at .*InputWatchdogTest\\.cpp:[0-9]+");
    }
}

// An input that a loaded machine runs slowly, past its limit on the wall
// clock but under it in processor time, runs to its end.
TEST (InputWatchdog, AnInputWorkingSlowlyPastItsLimitOnTheWallClockRunsToItsEnd)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            replayDyingIn (workStarvedOfACore, std::chrono::seconds (1));
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

} // namespace input_watchdog_test

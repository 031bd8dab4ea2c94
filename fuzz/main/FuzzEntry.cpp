#include "fuzz/Targets.h"
#include "fuzz/main/Finds.h"
#include "fuzz/main/InputClock.h"
#include "fuzz/main/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>


/*  libFuzzer's entry for one target, chosen when the executable is built
    (ORVO_FUZZ_TARGET, its name). Everything a target writes goes into a
    temporary home. The readers' own complaints (std::cerr) are silenced, as
    millions of inputs would print millions of them; ORVO_FUZZ_VERBOSE=1
    keeps them. The messages an input posts are delivered after it, as the
    programs' message loop would.

    fuzz/run.sh names two folders (run by hand, neither is kept):
    - ORVO_FUZZ_FOUND: an input that breaks a promise is kept there, once a
      promise, and the fuzzer goes on with the next input rather than stop
      at the first find;
    - ORVO_FUZZ_ASSERTIONS: the framework's assertions (which the fuzz build
      hands to the current logger) are counted there by place, with the first
      input that failed each.
    Its second look at an input that timed out also sets
    ORVO_FUZZ_CPU_LIMIT (fuzz/main/InputClock.h). */

// The framework's own step of its message loop (juce_MessageManager.cpp):
// one pending message dispatched, or false when none is pending.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const qv::fuzz::Target* target = nullptr;
/** The input being run, while one runs (null before, between and after). */
const std::uint8_t* currentData = nullptr;
std::size_t currentSize = 0;

fuzzfinds::Finds& promises()
{
    static fuzzfinds::Finds finds (std::getenv ("ORVO_FUZZ_FOUND"));
    return finds;
}

fuzzfinds::Finds& assertions()
{
    static fuzzfinds::Finds finds (std::getenv ("ORVO_FUZZ_ASSERTIONS"));
    return finds;
}

/** Thrown past the target's body when an input breaks a promise. */
struct PromiseBroken
{
};

void keepBrokenPromise (const char* name, const juce::String& what, const juce::String& promise)
{
    const auto text = what.toStdString();
    if (promises().meet (fuzzfinds::keyOf ("promise", promise.toStdString()), text, currentData, currentSize))
        std::fprintf (stderr, "fuzz target %s: %s (kept; the fuzzer goes on)\n", name, text.c_str());
    throw PromiseBroken {};
}

class AssertionCounter : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // What the framework asserts while the process ends (its leak
        // detector on the instruments the targets keep for ever) or starts
        // is no input's doing.
        static const juce::String failure ("JUCE Assertion failure in ");
        if (currentData == nullptr || ! message.startsWith (failure))
            return;
        const auto place = message.substring (failure.length()).trim().toStdString();
        // No stack is printed here: symbolising one takes seconds, past the
        // fuzzer's time limit on a busy machine. The input kept shows it
        // again (fuzz/README.md).
        if (assertions().meet (place, "framework assertion at " + place, currentData, currentSize))
            std::fprintf (stderr, "fuzz target %s: framework assertion at %s\n", target->name, place.c_str());
    }
};

void atExit()
{
    juce::Logger::setCurrentLogger (nullptr);
    promises().writeTally();
    assertions().writeTally();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzhome::isolate();
    // The processors' timers need a message manager; it lives as long as the process.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    target = qv::fuzz::find (ORVO_FUZZ_TARGET);
    if (target == nullptr)
    {
        std::fprintf (stderr, "no fuzz target is named %s\n", ORVO_FUZZ_TARGET);
        std::abort();
    }
    if (const char* verbose = std::getenv ("ORVO_FUZZ_VERBOSE"); verbose == nullptr || std::string (verbose) != "1")
        std::cerr.rdbuf (nullptr);
    if (promises().keeping())
        qv::fuzz::onBroken (keepBrokenPromise);
    if (assertions().keeping())
    {
        static AssertionCounter counter;
        juce::Logger::setCurrentLogger (&counter);
    }
    std::atexit (atExit);
    // The target's one-time set-up (its processors, the plug-in's host) on
    // an empty input, before the fuzzer's clock runs: within the first
    // input's time it made that input time out on a loaded machine.
    static const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput (&none, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* clock = new fuzzclock::InputClock (std::getenv ("ORVO_FUZZ_CPU_LIMIT"));
    currentData = data;
    currentSize = size;
    clock->begin();
    try
    {
        target->run (data, size);
    }
    catch (const PromiseBroken&)
    {
    }
    clock->end();
    currentData = nullptr;
    // What the input left for the message loop (a settings object's change
    // message, say) is delivered now: held in the queue, it would pile up
    // with every input, and leak detection would stop for it.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    promises().writeTallyIfDue();
    assertions().writeTallyIfDue();
    return 0;
}

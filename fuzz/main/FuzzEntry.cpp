#include "fuzz/Targets.h"
#include "fuzz/main/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

/*  libFuzzer's entry for one target, chosen when the executable is built
    (ORVO_FUZZ_TARGET, its corpus folder's name). Everything a target writes
    goes into a temporary home. The readers' own complaints (std::cerr) are
    silenced, as millions of inputs would print millions of them;
    ORVO_FUZZ_VERBOSE=1 keeps them. */

namespace
{
const qv::fuzz::Target* target = nullptr;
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    target->run (data, size);
    return 0;
}

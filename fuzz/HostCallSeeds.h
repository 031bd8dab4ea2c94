#pragma once

#include "fuzz/Seeds.h"

#include <vector>

/*  Where the vst3_host_calls target starts: scripts (fuzz/HostCallScript.h)
    of the calls a host that keeps the contract makes, so that every call,
    every operand section and every event kind is one mutation away; and a
    dictionary of whole steps and of the values that broke plug-ins before,
    for the mutations to insert. Each seed keeps the contract, so a build
    whose mends have not all landed still replays them all. */

namespace qv::fuzz
{
/** The seed scripts. */
std::vector<Seed> hostCallSeeds();

/** The dictionary's lines (libFuzzer's "quoted" form, one entry a line). */
juce::String hostCallWords();
} // namespace qv::fuzz

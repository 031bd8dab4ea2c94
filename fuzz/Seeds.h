#pragma once

#include "JuceIncludes.h"

#include <cstddef>
#include <vector>

/*  Inputs for the fuzz targets made by code rather than kept as files: the
    hostile tables of the suite (tests/state/HostileDocuments.h,
    tests/state/HostileSettings.h), so that every case the tables hold is also
    where the fuzzer starts and what the suite's replay runs, without a second
    copy of the cases; and documents the instrument writes today. */

namespace qv::fuzz
{
struct Seed
{
    juce::String name; // a file name: letters, digits and dashes
    juce::MemoryBlock bytes;
    /** Of a document the instrument wrote, what its writer held of the
        values the document carries (fuzz/HeldValues.h), for the suite to hold
        the reader to; invalid for the tables' cases. */
    juce::ValueTree written {};
};

/** What the instrument itself writes, one input of each kind the target
    (or the format, fuzz/Targets.h) takes: a default state, a state with a factory preset, pins in both sets,
    a gesture, an effect order and mappings; that sound saved as a user
    preset; the mappings file; the settings files as the framework saves
    them; the audio setups the framework's device manager writes (for
    these, `written` is left invalid: a setup is no document on its own). Message thread; leaves no file behind in the user's folders. */
std::vector<Seed> instrumentSeeds (const juce::String& target);

/** Cases larger than this stay with the tables' own tests: they would slow
    every mutation the fuzzer makes of them and prove nothing the tests do
    not (fuzz/run.sh keeps the fuzzer's inputs to the same length). */
inline constexpr std::size_t maxSeedBytes = 64 * 1024;

/** The tables' cases that are inputs of the named target (or format), each at most
    maxSeedBytes. Message thread (a settings case is made as a file in a
    temporary folder). */
std::vector<Seed> tableSeeds (const juce::String& target);
} // namespace qv::fuzz

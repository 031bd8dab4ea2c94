#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace qv::envelope
{
/** The note lengths a tempo-synced envelope stage can take, in the order of
    the division choices: the choice index of a stage's division parameter
    indexes this table. Index 0 is a stage of no length. */
struct Division
{
    const char* name;
    double quarterNotes;
};

inline constexpr std::array<Division, 20> divisions { {
    { "0", 0.0 },
    { "1/32", 1.0 / 8.0 },
    { "1/16 T", 1.0 / 6.0 },
    { "1/16", 1.0 / 4.0 },
    { "1/16 D", 3.0 / 8.0 },
    { "1/8 T", 1.0 / 3.0 },
    { "1/8", 1.0 / 2.0 },
    { "1/8 D", 3.0 / 4.0 },
    { "1/4 T", 2.0 / 3.0 },
    { "1/4", 1.0 },
    { "1/4 D", 3.0 / 2.0 },
    { "1/2 T", 4.0 / 3.0 },
    { "1/2", 2.0 },
    { "1/2 D", 3.0 },
    { "1 bar", 4.0 },
    { "2 bars", 8.0 },
    { "4 bars", 16.0 },
    { "8 bars", 32.0 },
    { "16 bars", 64.0 },
    { "32 bars", 128.0 },
} };

inline constexpr int numDivisions = (int) divisions.size();

/** The length in quarter notes of a division parameter's value: the value
    is truncated to an index and clamped to the table. */
inline double divisionQuarterNotes (float divisionValue) noexcept
{
    const auto clamped = divisionValue >= 0.0f ? std::min (divisionValue, (float) (numDivisions - 1)) : 0.0f;
    return divisions[(size_t) clamped].quarterNotes;
}

/** The division texts in index order, as the division choices show them. */
inline juce::StringArray divisionNames()
{
    juce::StringArray names;
    for (const auto& division : divisions)
        names.add (division.name);
    return names;
}

/** The id suffixes of the six synced stage lengths, stage by stage. */
inline constexpr std::array<const char*, 6> syncStageIds { "delayDiv", "attackDiv", "holdDiv",
                                                           "decayDiv", "releaseDiv", "offDiv" };
} // namespace qv::envelope

#pragma once

#include <array>

/** The pitch bend ranges in semitones, in the order of their choices: the
    choice labels and the voices' bend both read them here. */
namespace qv::bendranges
{
constexpr std::array<int, 8> pitchBend { 1, 2, 3, 4, 5, 7, 12, 24 };
constexpr std::array<int, 4> mpeNoteBend { 12, 24, 48, 96 };
} // namespace qv::bendranges

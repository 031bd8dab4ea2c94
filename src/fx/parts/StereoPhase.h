#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::fx
{
/** Where the right side's LFO runs against the left, by stereo choice index:
    "90°" a quarter cycle ahead, "180°" half a cycle, "In phase" together,
    then (tremolo only) "3:2", "4:3" and "2:1" as rate ratios on the
    unwrapped phase, so a synced right side stays on the beat. */
namespace stereophase
{
inline constexpr std::array<double, 6> table { 0.25, 0.5, 0.0, 1.5, 4.0 / 3.0, 2.0 };

/** Index 0..2 offsets, 3..5 multiply. */
inline bool isRatio (int index) noexcept { return index >= 3; }

/** The right side's phase in [0, 1) from the left side's phase (unwrapped for ratios). */
inline double rightPhase (double leftPhase, int index) noexcept
{
    index = std::clamp (index, 0, 5);
    const double value = table[(size_t) index];
    const double right = isRatio (index) ? leftPhase * value : leftPhase + value;
    return right - std::floor (right);
}

/** The offset in cycles for the three offset choices (an index above 2 counts as 2). */
inline double offset (int index) noexcept { return table[(size_t) std::clamp (index, 0, 2)]; }
} // namespace stereophase
} // namespace qv::fx

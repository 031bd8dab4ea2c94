#pragma once

#include <algorithm>
#include <array>

namespace qv::fx
{
/** Note lengths of the 17 divisions, in quarter notes, by division index:
    "1/32", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T",
    "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D", "1 bar", "2 bars", "4 bars",
    "8 bars". The order is the menu's, not the lengths': "1/16 D" is longer
    than the "1/8 T" after it. */
inline double quartersOfDivision (int index) noexcept
{
    static constexpr std::array<double, 17> quarters {
        0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0,
        1.0, 1.5, 4.0 / 3.0, 2.0, 3.0, 4.0, 8.0, 16.0, 32.0
    };
    return quarters[(size_t) std::clamp (index, 0, 16)];
}

/** The length of a division in seconds at a tempo (BPM, at least 1). */
inline double secondsOfDivision (int index, double tempo) noexcept
{
    return quartersOfDivision (index) * 60.0 / std::max (tempo, 1.0);
}
} // namespace qv::fx

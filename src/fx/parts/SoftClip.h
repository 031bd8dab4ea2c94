#pragma once

#include <algorithm>
#include <cmath>

namespace qv::fx
{
/** The bound every feedback loop of the effects puts on what it writes back:
    unity up to 1, then a rational curve that leaves 1 with slope 1 and never
    exceeds 2 in magnitude, so a loop at high feedback saturates instead of
    running away. */
inline float softClip (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (magnitude <= 1.0f)
        return x;
    const float u = std::min (magnitude - 1.0f, 3.0f);
    const float g = u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);
    return std::copysign (1.0f + g, x);
}
} // namespace qv::fx

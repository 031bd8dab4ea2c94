#pragma once

#include <algorithm>
#include <cmath>

/*  The waveshapers of the voice filters. The saturator is a cubic that meets
    its bound of 1 with zero slope at 1.5, so it costs a clamp and three
    multiplications and never needs a table; the wrap folds any value back
    into -1..1 for the era stage's wrap-around distortion; the soft clip
    bends only what exceeds magnitude 1 and never passes 2. */

namespace qv::filters
{
inline float saturate (float v) noexcept
{
    const auto w = std::clamp (v, -1.5f, 1.5f);
    return w - ((4.0f / 27.0f) * w) * (w * w);
}

inline float wrap (float v) noexcept
{
    return v - 2.0f * std::floor ((v + 1.0f) * 0.5f);
}

inline float softClipAboveOne (float y) noexcept
{
    const auto magnitude = std::abs (y);
    if (! (magnitude > 1.0f))
        return y;
    const auto m = std::min (magnitude - 1.0f, 3.0f);
    const auto bent = 1.0f + m * (m * m + 27.0f) / (9.0f * m * m + 27.0f);
    return std::copysign (bent, y);
}
} // namespace qv::filters

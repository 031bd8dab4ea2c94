/*
 * Slow paths of the soft clip: each value goes through the scalar softClipAboveOne, so lanes match
 * the scalar filter bit for bit.
 */
#include "engine/filters/FilterLanes.h"

#include "engine/filters/FilterShapers.h"

namespace qv::filters
{
Lanes softClipLanesBeyondOne (Lanes y) noexcept
{
    alignas (16) float v[lanes];
    y.copyToRawArray (v);
    for (auto& x : v)
        x = softClipAboveOne (x);
    return Lanes::fromRawArray (v);
}

void softClipBeyondOne (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = softClipAboveOne (values[i]);
}
} // namespace qv::filters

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
} // namespace qv::filters

#pragma once

#include <cstdint>
#include <limits>

/*  Sums of sample positions on a host's timeline. A host may place its
    transport anywhere in the 64-bit range, the ends included, and a sum past
    an end is undefined in C++: every position a sum or a difference makes
    stays at the end it would pass. Included by the patched plug-in wrappers
    too, which place each span of a long block on the timeline. */
namespace qv::timing
{
inline std::int64_t positionPlus (std::int64_t position, std::int64_t offset) noexcept
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow (position, offset, &sum))
        return offset > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}
} // namespace qv::timing

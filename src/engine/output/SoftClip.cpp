/*
 * Bends each sample above the knee toward the ceiling and zeroes non-finite ones. It keeps the
 * smallest output-to-input ratio until takeSmallestRatio returns it and resets it to 1.
 */
#include "engine/output/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv
{
void SoftClip::process (float* samples, int count) noexcept
{
    const double k = knee;
    const double width = (double) ceiling - k;

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        if (! std::isfinite (x))
        {
            samples[i] = 0.0f;
            continue;
        }

        const float magnitude = std::abs (x);
        if (magnitude <= knee)
            continue;

        // Where |x| - knee equals width, y = knee + width / 2.
        double y = width > 0.0 ? k + width * (1.0 - 1.0 / (1.0 + ((double) magnitude - k) / width))
                               : (double) ceiling;
        const float bounded = std::min ((float) y, ceiling);
        samples[i] = std::copysign (bounded, x);
        if (bounded != magnitude)
            smallestRatio = std::min (smallestRatio, bounded / std::max (magnitude, 1.0e-9f));
    }
}

float SoftClip::takeSmallestRatio() noexcept
{
    return std::exchange (smallestRatio, 1.0f);
}
} // namespace qv

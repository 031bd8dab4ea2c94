#include "engine/output/DcBlocker.h"

#include "dsp/Primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv
{
void DcBlocker::prepare (double sampleRate, double cornerHz) noexcept
{
    coefficient = std::exp (-dsp::twoPi * cornerHz / sampleRate);
    reset();
}

void DcBlocker::reset() noexcept
{
    previousInput = 0.0;
    previousOutput = 0.0;
}

void DcBlocker::process (float* samples, int count) noexcept
{
    // A float that reaches this stage finite can still leave it as infinity
    // after the high-pass doubled it; the clamp keeps the next stage finite.
    constexpr double largest = (double) std::numeric_limits<float>::max();

    for (int i = 0; i < count; ++i)
    {
        const double x = std::isfinite (samples[i]) ? (double) samples[i] : 0.0;
        double y = (x - previousInput) + coefficient * previousOutput;
        if (std::abs (y) < 1.0e-20)
            y = 0.0;
        previousInput = x;
        previousOutput = y;
        samples[i] = (float) std::clamp (y, -largest, largest);
    }
}
} // namespace qv

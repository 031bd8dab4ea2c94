/*
 * Turns a phase in 0..1 into a gain level, either from a trapezoid of four shares or from sixteen
 * stepped levels. Between steps the level ramps over a set edge time from wherever the last output
 * stopped. The ramp's starting point lives in a caller-held state, one per channel.
 */
#include "fx/units/TremoloWave.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
void TremoloWave::setTrapezoid (float attack, float hold, float decay, float rest) noexcept
{
    steps = false;
    // The shares are normalised to their sum, so rest is whatever remains after rise, top and
    // fall.
    const double sum = std::max ((double) attack + hold + decay + rest, 1e-6);
    rise = attack / sum;
    top = hold / sum;
    fall = decay / sum;
    // The divisors keep a zero share from dividing by zero.
    riseDivisor = std::max (rise, 1e-6);
    fallDivisor = std::max (fall, 1e-6);
}

void TremoloWave::setSteps (const std::array<float, 16>& stepLevels, double edgeSeconds, double periodSeconds) noexcept
{
    steps = true;
    levels = stepLevels;
    // The time into a step, P (16 x - k) / 16, is below the edge E exactly
    // when 16 x - k is below 16 E / P.
    edgeInSteps = (edgeSeconds > 0.0 && periodSeconds > 0.0) ? 16.0 * edgeSeconds / periodSeconds : 0.0;
}

float TremoloWave::trapezoidAt (double x) const noexcept
{
    if (x < rise)
        return (float) (x / riseDivisor);
    x -= rise;
    if (x < top)
        return 1.0f;
    x -= top;
    if (x < fall)
        return (float) (1.0 - x / fallDivisor);
    return 0.0f;
}

float TremoloWave::stepsAt (double x, StepState& state) const noexcept
{
    const double position = 16.0 * x;
    const int k = std::clamp ((int) std::floor (position), 0, 15);
    if (k != state.step)
    {
        // A new step ramps from the level last output; with no step seen yet it starts from the
        // previous step's level, wrapping step 0 to step 15.
        state.from = state.step < 0 ? levels[(size_t) ((k + 15) & 15)] : state.last;
        state.step = k;
    }
    const float level = levels[(size_t) k];
    const double intoStep = position - k;
    state.last = intoStep < edgeInSteps
                     ? state.from + (level - state.from) * (float) (intoStep / edgeInSteps)
                     : level;
    return state.last;
}
} // namespace qv::fx

/*
 * Supplies small inline signal helpers: a soft clipper capped at ±2, a four-point cubic read from
 * a power-of-two ring, a one-pole smoother that jumps to its first target, and a pitch shifter
 * whose process returns its input unchanged.
 */
#pragma once

// Temporary copies of the chain's shared helpers until they land; removed then.
#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::fx::interim
{
inline float softClip (float x) noexcept
{
    const float a = std::abs (x);
    if (a <= 1.0f)
        return x;
    // Past 1 the excess u, capped at 3, bends through a curve with slope 1 at u = 0 and slope 0 at
    // u = 3, where g = 3·36/108 = 1, so the output rests at ±2 for any |x| of 4 or more.
    const float u = std::min (a - 1.0f, 3.0f);
    const float g = u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);
    return std::copysign (1.0f + g, x);
}

inline float delayRead (const float* ring, int mask, int write, double d) noexcept
{
    d = std::clamp (d, 0.0, (double) (mask - 4));
    const int i = (int) d;
    const float f = (float) (d - i);
    // At d = 0 the tap one newer than b would be the unwritten slot, so it reuses b; the clamp to
    // mask − 4 keeps the oldest tap e inside the ring.
    const float a = ring[(write - std::max (i, 1)) & mask];
    const float b = ring[(write - i - 1) & mask];
    const float c = ring[(write - i - 2) & mask];
    const float e = ring[(write - i - 3) & mask];
    return b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * e) + f * (0.5f * (e - a) + 1.5f * (b - c))));
}

struct Smoother
{
    float value = 0.0f, coefficient = 1.0f;
    bool started = false;
    // The time constant is seconds·fs samples: 0.02 s at 48 kHz gives a coefficient of about
    // 1/960.
    void prepare (double fs, double seconds) { coefficient = (float) (1.0 - std::exp (-1.0 / (seconds * fs))); started = false; }
    float next (float target) noexcept
    {
        if (! started) { value = target; started = true; }
        else value += coefficient * (target - value);
        return value;
    }
};
} // namespace qv::fx::interim

namespace qv::fx::interim
{
struct PitchShifter
{
    void prepare (double, double, double) {}
    void reset() {}
    float process (float x, double) noexcept { return x; }
};
} // namespace qv::fx::interim

#pragma once

#include "dsp/Primitives.h"

#include <cmath>

namespace qv::fx
{
/** A one-pole glide toward a target, per sample: what keeps a moving knob or
    a modulation step from clicking. Its first value after preparation or a
    reset is the target itself, so a patch loads without a glide. */
class Smoother
{
public:
    /** Time in seconds (the effects use 0.02 s, a few use 0.05 s). */
    void prepare (double sampleRate, double seconds) noexcept
    {
        coefficient = (float) dsp::onePoleStep (seconds, sampleRate);
        reset();
    }

    void reset() noexcept { started = false; }

    float next (float target) noexcept
    {
        if (! started)
        {
            value = target;
            started = true;
        }
        else
        {
            value += coefficient * (target - value);
        }
        return value;
    }

    /** count calls of next (target) at once, the last value returned. The
        glide stops moving at a fixed point (the step rounds to nothing), so
        the loop ends there: exactly the values count calls would leave. */
    float advance (float target, int count) noexcept
    {
        if (count <= 0)
            return value;
        next (target);
        for (int k = 1; k < count; ++k)
        {
            const float v = value + coefficient * (target - value);
            if (v == value)
                break;
            value = v;
        }
        return value;
    }

    float current() const noexcept { return value; }
    bool isStarted() const noexcept { return started; }

private:
    float coefficient = 1.0f;
    float value = 0.0f;
    bool started = false;
};
} // namespace qv::fx

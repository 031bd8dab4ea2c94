#pragma once

#include <algorithm>
#include <cmath>

namespace qv::fx
{
/** The on/off switch of an effect with a memory (the delay, the reverb).
    Switching off ramps the wet output down over 20 ms instead of cutting the
    tail mid-swing; once it is silent the effect sleeps and costs nothing.
    Switching on from sleep starts from cleared lines, so old echoes never
    come back; switching on during the ramp ramps back up where it was. */
class WetFade
{
public:
    void prepare (double sampleRate) noexcept
    {
        step = 1.0f / (float) std::max (1.0, std::round (0.02 * sampleRate));
        gain = 0.0f;
        target = 0.0f;
        asleep = true;
        woken = false;
    }

    /** Called at the start of a run; false when the effect may skip it. */
    bool begin (bool on) noexcept
    {
        target = on ? 1.0f : 0.0f;
        woken = false;
        if (asleep)
        {
            if (! on)
                return false;
            asleep = false;
            woken = true;
            gain = 1.0f;
        }
        return true;
    }

    /** True for the run that woke the effect: its lines must be cleared. */
    bool wokeUp() const noexcept { return woken; }

    /** The wet gain for the next sample. */
    float next() noexcept
    {
        if (gain != target)
            gain = target > gain ? std::min (target, gain + step) : std::max (0.0f, gain - step);
        return gain;
    }

    /** Called at the end of a run: a finished fade-out puts the effect to sleep. */
    void end() noexcept
    {
        if (target == 0.0f && gain == 0.0f)
            asleep = true;
    }

    bool isAsleep() const noexcept { return asleep; }

private:
    float step = 1.0f / 960.0f;
    float gain = 0.0f;
    float target = 0.0f;
    bool asleep = true;
    bool woken = false;
};
} // namespace qv::fx

#pragma once

#include <algorithm>
#include <cmath>

namespace qv::fx
{
/** How much of an effect's contribution is heard while its switch moves:
    a linear ramp of 20 ms between 0 (off) and 1 (on). An effect switched off
    keeps computing until its contribution has faded to nothing and then
    stops; it clears its lines at that moment, so that switching it on again
    starts from silence instead of replaying what it held. */
class SwitchFade
{
public:
    void prepare (double sampleRate, double seconds = 0.02) noexcept
    {
        length = std::max (1, (int) std::lround (seconds * sampleRate));
        reset();
    }

    /** The first run after a reset takes the switch's position at once:
        an effect that is on from the start has no old sound to fade from. */
    void reset() noexcept
    {
        position = 0;
        value = 0.0f;
        started = false;
    }

    /** True while the effect must run: on, or still fading out. Call it at
        every run: a first run that finds the effect off counts as its start. */
    bool sounding (bool on) noexcept
    {
        started = started || ! on;
        return on || value > 0.0f;
    }

    /** True when the fade is at rest at the switch's position, so a run may
        use one level throughout. */
    bool settled (bool on) const noexcept { return value == (on ? 1.0f : 0.0f); }

    float next (bool on) noexcept
    {
        if (! started)
        {
            started = true;
            position = on ? length : 0;
        }
        else
            position = on ? std::min (length, position + 1) : std::max (0, position - 1);
        value = (float) position / (float) length;
        return value;
    }

    float level() const noexcept { return value; }

private:
    int length = 960, position = 0;
    float value = 0.0f;
    bool started = false;
};
} // namespace qv::fx

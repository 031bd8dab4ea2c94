#pragma once

#include "fx/Context.h"

#include <cmath>

namespace qv::fx
{
/** The phase of an effect LFO, in cycles. Three rules, per sample:
    - synced with beat positions: the phase is read off the beat, so the LFO
      sits on the grid wherever playback starts;
    - the host's transport running: a free LFO locks to the host's sample
      position at the rate it had when the last resync was requested, so a
      bounce repeats exactly; moving the rate gives the lock up until the
      next request (the processor raises one at every timeline jump);
    - otherwise it simply advances.
    The phase is left unwrapped; owners that want [0, 1) call wrap(). */
class LfoPhase
{
public:
    /** Advances to sample i of the context and returns the phase. rate in Hz;
        quarters the synced length (used only when synced). */
    double next (double rate, bool synced, double quarters, const Context& context, int i) noexcept
    {
        if (synced && context.hasBeatPositions())
        {
            phase = context.beatAt (i) / quarters + 1e-9;
        }
        else if (context.isTransportRunning())
        {
            if (resyncRequested)
            {
                storedRate = rate;
                resyncRequested = false;
            }
            if (rate == storedRate)
            {
                phase = (double) context.hostSampleAt (i) / context.sampleRate * rate;
            }
            else
            {
                storedRate = -1.0;
                phase += rate / context.sampleRate;
            }
        }
        else
        {
            resyncRequested = false;
            storedRate = -1.0;
            phase += rate / context.sampleRate;
        }
        return phase;
    }

    /** Wraps the phase to [0, 1) and returns it. */
    double wrap() noexcept
    {
        // A phase a sample's step past [0, 1) loses its whole cycle without
        // the floor call, to the same bits.
        if (phase >= 1.0 && phase < 2.0)
            phase -= 1.0;
        else if (! (phase >= 0.0 && phase < 1.0))
            phase -= std::floor (phase);
        return phase;
    }

    void requestResync() noexcept { resyncRequested = true; }

    double getPhase() const noexcept { return phase; }
    void setPhase (double newPhase) noexcept { phase = newPhase; }

private:
    double phase = 0.0;
    double storedRate = -1.0;
    bool resyncRequested = false;
};
} // namespace qv::fx

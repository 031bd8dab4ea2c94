#pragma once

#include "fx/parts/DelayLine.h"
#include "fx/units/EffectUnit.h"

namespace qv::fx
{
/** Flanger: a swept, fed-back comb per channel (Classic, Through-zero,
    Barberpole Up and Down). Outside LIVE its dry path is delayed by
    L = round(0.0025 fs) so that Through-zero can sweep the wet path through
    the dry one; L is its latency, in every mode and also when off. In LIVE
    nothing is delayed and Through-zero plays as Classic.

    The chain drives it like every unit (see EffectUnit.h). */
class Flanger
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    /** LIVE drops the dry delay; both rings of both channels are cleared. */
    void setLive (bool live) noexcept;
    bool isLive() const noexcept { return liveMode; }

    /** L outside LIVE, 0 in LIVE. */
    int getLatencySamples() const noexcept { return liveMode ? 0 : lookAhead; }

    void requestResync() noexcept;

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

    /** Whether these settings need the held notes (key tracking while on). */
    static bool tracksNotes (const Parameters& parameters) noexcept
    {
        return parameters.isOn (param::flOn) && parameters.value (param::flKeyTrack) > 0.0f;
    }

private:
    double sampleRate = 48000.0;
    int lookAhead = 120;
    bool liveMode = false;
    DelayLine dryLeft, dryRight;
};
} // namespace qv::fx

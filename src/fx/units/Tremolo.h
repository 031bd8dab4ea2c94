#pragma once

#include "fx/parts/LfoPhase.h"
#include "fx/parts/Smoother.h"
#include "fx/units/EffectUnit.h"
#include "fx/units/SwitchFade.h"
#include "fx/units/TremoloWave.h"

namespace qv::fx
{
/** Tremolo: an amplitude LFO on both channels in place, its wave a
    trapezoid of four shares or a pattern of 16 ramped steps, the right side
    at a phase offset or a rate ratio against the left. The phase is never
    wrapped, so a ratio stays locked to the beat when synced. No latency, no
    LIVE variant.

    Switching it off fades its dip out over 20 ms (a gain that stopped at
    once would click), after which it costs nothing until switched on again,
    when the dip fades back in.

    The chain drives it like every unit (see EffectUnit.h). */
class Tremolo
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    void requestResync() noexcept { lfo.requestResync(); }

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

private:
    double sampleRate = 48000.0;
    LfoPhase lfo;
    Smoother depth;
    SwitchFade fade;
    TremoloWave wave;
    TremoloWave::StepState stepState[2];
};
} // namespace qv::fx

#pragma once

#include "fx/units/EffectUnit.h"

namespace qv::fx
{
/** Reverb: a 16-line feedback delay network with three-band decay
    times, pre-delay, bloom, diffusion, shimmer, freeze and comb resonators
    tuned to the held notes. Adds its wet output to the full-level dry
    signal; while `rvOn` is off it does nothing and its tail stops.

    The chain drives it like every unit (see EffectUnit.h). */
class Reverb
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

    /** Whether these settings need the held notes (Tune on "Notes" while on). */
    static bool tracksNotes (const Parameters& parameters) noexcept
    {
        return parameters.isOn (param::rvOn) && parameters.choice (param::rvTune) == 1;
    }

private:
    double sampleRate = 48000.0;
};
} // namespace qv::fx

#pragma once

#include "fx/units/EffectUnit.h"
#include "fx/units/ReverbCore.h"

namespace qv::fx
{
/** Reverb: a 16-line feedback delay network with three-band decay
    times, pre-delay, bloom, diffusion, shimmer, freeze and comb resonators
    tuned to the held notes. Adds its wet output to the full-level dry
    signal. Switched off, its tail fades out over 20 ms and it then sleeps;
    switched on again it starts from an empty room.

    This class turns the reverb's parameters and modulation into plain
    settings; the sound is made by reverb::Core.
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

    /** The settings a run plays with: size scale, decays held to at least
        50 ms, shimmer held to 0.7, mix, diffusion, bloom, pre-delay. */
    static reverb::Settings settingsFor (const Parameters& parameters, const Modulation& modulation,
                                         double sampleRate) noexcept;

    const reverb::Core& core() const noexcept { return sound; }

private:
    double sampleRate = 48000.0;
    reverb::Core sound;
};
} // namespace qv::fx

#pragma once

#include "fx/units/EffectUnit.h"

namespace qv::fx
{
/** Chorus: 2 to 8 shifted copies of the mono sum spread across the
    stereo field, added to the full-level dry signal; detuned in cents by
    pitch shifters, or shifted in Hz (or a note length) by the Hilbert pair.
    No latency, no LIVE variant.

    The chain drives it like every unit (see EffectUnit.h). */
class Chorus
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

private:
    double sampleRate = 48000.0;
};
} // namespace qv::fx

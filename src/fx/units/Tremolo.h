#pragma once

#include "fx/units/EffectUnit.h"

namespace qv::fx
{
/** Tremolo: an amplitude LFO on both channels in place, its wave a
    trapezoid of four shares or a pattern of 16 ramped steps, the right side
    at a phase offset or a rate ratio against the left. No latency, no LIVE
    variant.

    The chain drives it like every unit (see EffectUnit.h). */
class Tremolo
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    void requestResync() noexcept;

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

private:
    double sampleRate = 48000.0;
};
} // namespace qv::fx

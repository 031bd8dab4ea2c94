#pragma once

#include "fx/units/EffectUnit.h"

namespace qv::fx
{
/** Delay: a stereo feedback delay up to 4 s with the prism (8 bands,
    each a little later than the one below) and a transform in the loop
    (Pitch, Shift, Reverse, Tilt), and freeze. The prism's latency is
    compensated inside the loop, so the delay adds none to the chain.

    The chain drives it like every unit (see EffectUnit.h). */
class Delay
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

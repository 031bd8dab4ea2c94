#pragma once

#include "fx/units/DelayCore.h"
#include "fx/units/EffectUnit.h"

namespace qv::fx
{
/** Delay: a stereo feedback delay up to 4 s with the prism (8 bands,
    each a little later than the one below) and a transform in the loop
    (Pitch, Shift, Reverse, Tilt), and freeze. The prism's latency is
    compensated inside the loop, so the delay adds none to the chain.
    Switched off, its repeats fade out over 20 ms and it then sleeps;
    switched on again it starts from empty lines.

    This class turns the delay's parameters and modulation into plain
    settings; the sound is made by delay::Core.
    The chain drives it like every unit (see EffectUnit.h). */
class Delay
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    void requestResync() noexcept;

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

    /** The settings a run plays with. A time or division that is not a
        finite number counts as its default. */
    static delay::Settings settingsFor (const Parameters& parameters, const Modulation& modulation,
                                        double tempo) noexcept;

    const delay::Core& core() const noexcept { return sound; }

private:
    delay::Core sound;
};
} // namespace qv::fx

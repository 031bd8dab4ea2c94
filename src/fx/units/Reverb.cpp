#include "fx/units/Reverb.h"

namespace qv::fx
{
void Reverb::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    reset();
}

void Reverb::reset() noexcept {}

void Reverb::process (float*, float*, int, const Context&, const Parameters&, const Modulation&) noexcept
{
    // Passes the signal unchanged until the effect is built.
}
} // namespace qv::fx

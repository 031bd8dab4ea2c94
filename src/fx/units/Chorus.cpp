#include "fx/units/Chorus.h"

namespace qv::fx
{
void Chorus::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    reset();
}

void Chorus::reset() noexcept {}

void Chorus::process (float*, float*, int, const Context&, const Parameters&, const Modulation&) noexcept
{
    // Passes the signal unchanged until the effect is built.
}
} // namespace qv::fx

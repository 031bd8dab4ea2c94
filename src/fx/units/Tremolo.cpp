#include "fx/units/Tremolo.h"

namespace qv::fx
{
void Tremolo::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    reset();
}

void Tremolo::reset() noexcept {}

void Tremolo::requestResync() noexcept {}

void Tremolo::process (float*, float*, int, const Context&, const Parameters&, const Modulation&) noexcept
{
    // Passes the signal unchanged until the effect is built.
}
} // namespace qv::fx

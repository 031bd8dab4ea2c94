#include "fx/units/Delay.h"

namespace qv::fx
{
void Delay::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    reset();
}

void Delay::reset() noexcept {}

void Delay::requestResync() noexcept {}

void Delay::process (float*, float*, int, const Context&, const Parameters&, const Modulation&) noexcept
{
    // Passes the signal unchanged until the effect is built.
}
} // namespace qv::fx

#include "fx/units/Flanger.h"

#include <algorithm>

namespace qv::fx
{
void Flanger::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    lookAhead = Preparation::flangerLatencyFor (sampleRate);
    dryLeft.prepare (lookAhead + 8);
    dryRight.prepare (lookAhead + 8);
    reset();
}

void Flanger::reset() noexcept
{
    dryLeft.clear();
    dryRight.clear();
}

void Flanger::setLive (bool live) noexcept
{
    liveMode = live;
    reset();
}

void Flanger::requestResync() noexcept {}

void Flanger::process (float* left, float* right, int count, const Context&, const Parameters&, const Modulation&) noexcept
{
    if (liveMode)
        return;

    // Until the comb exists: the dry path, delayed by L.
    const int delay = std::min (lookAhead, dryLeft.length() - 5);
    for (int i = 0; i < count; ++i)
    {
        dryLeft.push (left[i]);
        left[i] = dryLeft.at (delay);
        dryRight.push (right[i]);
        right[i] = dryRight.at (delay);
    }
}
} // namespace qv::fx

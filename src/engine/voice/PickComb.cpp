/*
 * Sizes the comb's ring to a power of two, so process() wraps indices by mask; reset() zeroes it
 * but keeps write.
 */
#include "engine/voice/PickComb.h"

#include "dsp/Primitives.h"

#include <juce_core/juce_core.h>

void PickComb::prepare (double sampleRate)
{
    const int base = (int) std::ceil (sampleRate / (double) qv::dsp::controlTick);
    ring.assign ((size_t) juce::nextPowerOfTwo (base + 8), 0.0f);
    mask = (int) ring.size() - 1;
    write = 0;
}

void PickComb::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
}

/*
 * Sizes and clears the ring that process writes into and reads back from.
 */
#include "engine/voice/HarmonicSplitter.h"

#include "dsp/Primitives.h"

#include <juce_core/juce_core.h>

#include <cmath>

void HarmonicSplitter::prepare (double sampleRate)
{
    const int base = (int) std::ceil (sampleRate / (double) qv::dsp::controlTick);
    // Rounding up to a power of two lets mask, size - 1, wrap indices with a bitwise and.
    ring.assign ((size_t) juce::nextPowerOfTwo (base + 12), 0.0f);
    mask = (int) ring.size() - 1;
    write = 0;
    // Four taps around the read point stay inside the ring.
    longestDelay = (float) (ring.size() - 4);
}

void HarmonicSplitter::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
}

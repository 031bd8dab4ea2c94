#pragma once

#include "fx/Context.h"
#include "fx/Modulation.h"
#include "fx/Parameters.h"

namespace qv::fx
{
/** The six global effects in a user-set order. */
class Chain
{
public:
    void prepare (double, int) {}
    int getLatencySamples() const { return 0; }

    // The processor's per-sub-block feed (stand-ins until the effects exist).
    void prime (const Parameters&) {}
    void feed (const Parameters&, int /*numSamples*/, const Modulation* /*perSample, or null*/) {}
    bool needsNotes (const Parameters&) const { return false; }

    /** The harmonic tremolo as the voices render it: its mode (-1 when off,
        0 odd/even) and the feed's per-sample LFO phase and smoothed depth. */
    int getVoiceTremoloMode() const { return -1; }
    const float* getVoiceTremoloPhase() const { return nullptr; }
    const float* getVoiceTremoloDepth() const { return nullptr; }
};
} // namespace qv::fx

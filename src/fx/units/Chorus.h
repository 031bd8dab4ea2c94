#pragma once

#include "fx/parts/HilbertPair.h"
#include "fx/parts/PitchShifter.h"
#include "fx/parts/Smoother.h"
#include "fx/units/EffectUnit.h"
#include "fx/units/SwitchFade.h"

#include <array>
#include <vector>

namespace qv::fx
{
/** Chorus: 2 to 8 shifted copies of the mono sum spread across the
    stereo field, added to the full-level dry signal. Copy j sits at x_j
    from -1 to +1 and is shifted by x_j times half the amount: in cents by
    pitch shifters (beats speed up for higher notes), or in Hz, or by a
    note length, as a single-sideband shift of the Hilbert pair's analytic
    signal (every partial beats at the same rate). The copies are panned
    with equal power; in the frequency-shift modes their sum is scaled so
    its peak, with the copies' phases started at pi j^2 / N, stays within
    that of one centred copy. No latency, no LIVE variant.

    Nothing steps when settings move: the copies' gains glide, a new copy
    count in Cents fades the added copies in (every shifter is kept fed, so
    a copy that joins starts from current audio), and a new count or mode
    that restarts the copies' phases crossfades from the old set of copies
    to the new one over 20 ms. Switching the chorus off fades its wet path
    out over 20 ms, then it stops and clears its lines; switched on again, it
    fades in once the cleared shifters hold sound at their read points.

    The chain drives it like every unit (see EffectUnit.h). */
class Chorus
{
public:
    static constexpr int maxCopies = 8;
    static_assert (maxCopies <= PitchShifters::maxReaders);

    void prepare (const Preparation& preparation);
    void reset() noexcept;

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

private:
    /** One set of copies: how they are shifted, where they sit, their gains. */
    struct Copies
    {
        int count = 0;                // 0: none
        bool pitchShifted = false;    // Cents: pitch shifters; otherwise frequency shift
        std::array<double, maxCopies> position {};
        std::array<double, maxCopies> re {}, im {}; // frequency shift: e^(i phase) per copy
        std::array<float, maxCopies> gainLeft {}, gainRight {}, targetLeft {}, targetRight {};
    };

    void start (Copies&, int count, bool pitchShifted) const noexcept;
    void aim (Copies&, float spread) noexcept;
    float normalisation (int count, float spread) noexcept;
    void clear() noexcept;

    double sampleRate = 48000.0;
    PitchShifters shifters; // the copies' read points over one ring of the mono sum
    HilbertPair hilbert;
    Copies active, fading;
    int crossfadeLength = 960, crossfadePosition = 0; // fading's way out, active's way in
    float gainCoefficient = 0.001f;

    int normalisedCount = 0;
    float normalisedSpread = -1.0f, normalisationGain = 1.0f;

    Smoother amount, mix;
    SwitchFade fade;
    int warmup = 0, warmupLength = 725; // samples before the wet path may fade in after a switch-on
    float lastAmount = -1.0f;
    int lastCount = 0;
    std::array<float, maxCopies> ratio {};
    std::array<double, maxCopies> turnRe {}, turnIm {};
};
} // namespace qv::fx

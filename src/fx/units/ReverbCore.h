#pragma once

#include "fx/parts/RingReach.h"
#include "fx/parts/PitchShifter.h"
#include "fx/parts/Smoother.h"
#include "fx/units/ReverbAllpasses.h"
#include "fx/units/ReverbBiquad.h"
#include "fx/units/ReverbLines.h"
#include "fx/units/ReverbResonators.h"
#include "fx/units/WetFade.h"

#include <cstdint>
#include <vector>

namespace qv::fx::reverb
{
/** The reverb's settings for one run, in plain units, already clamped. */
struct Settings
{
    bool on = true;
    double sizeScale = 1.0;    // 0.25..1.5
    double decayLow = 2.0;     // T60 below 250 Hz, seconds (at least 0.05)
    double decayMid = 2.0;     // T60 from 250 Hz to 4 kHz
    double decayHigh = 2.0;    // T60 above 4 kHz
    double toneDecay = 2.0;    // the high decay before its lower bound, for the resonators' tone
    bool freeze = false;
    float shimmer = 0.0f;      // 0..0.7
    double shimmerRatio = 2.0;
    float mix = 0.25f;         // 0..1
    float diffusion = 0.49f;   // the diffusion allpass coefficient, 0..0.7
    float bloom = 0.0f;        // 0..1
    double predelay = 0.0;     // samples
    bool tuneNotes = false;
};

/** How much of the shifted tail the shimmer feeds back into the lines for
    a shimmer amount (0..0.7) and pitch ratio. Fed back at a fixed amount,
    the shimmer adds energy to a network that is losing almost none at long
    decays (and none frozen), and the tail grows until the soft clip holds
    it. The network loses energy in proportion to its mean line length over
    its longest decay time; the shimmer is kept to a share of that, so its
    loop gain stays below 1 at every decay and the tail still falls, a
    little more slowly. The share depends on the interval: a unison or an
    octave adds in phase with what rings already and gets the smallest.
    Frozen, the lines lose nothing and the shimmer adds nothing: the held
    tail keeps its level. */
float shimmerFeed (float amount, double ratio, double sizeScale, double longestDecay, bool freeze) noexcept;

/** The notes held while a run plays: per sample when the chain tracks them
    (sample i's count at counts[i], its notes at notes[16 i]), else one set. */
struct HeldNotes
{
    const float* perSampleNotes = nullptr;
    const std::uint8_t* perSampleCounts = nullptr;
    const float* notes = nullptr;
    int count = 0;
};

/** The reverb's signal path: pre-delay, the tuned resonators, bloom and
    diffusion allpasses into a sixteen-line feedback network with exact
    three-band decay times, a shimmer that feeds the tail back shifted in
    pitch, and freeze. The wet output is added to the dry signal. */
class Core
{
public:
    void prepare (double sampleRate, int maximumBlock);
    void clear() noexcept;

    /** Adds the wet output of n samples to left and right. While lengths
        glide after a size change the decay gains follow them sample by
        sample. */
    void process (float* left, float* right, int n, const Settings&, const HeldNotes&) noexcept;

    bool isAsleep() const noexcept { return fade.isAsleep(); }
    const LineNetwork& lineNetwork() const noexcept { return lines; }
    const Resonators& resonatorBank() const noexcept { return resonators; }

private:
    void processRun (float* left, float* right, int n, const Settings&, const HeldNotes&) noexcept;

    double sampleRate = 48000.0;
    LineNetwork lines;
    Resonators resonators;
    AllpassSeries bloomSeries, diffusionSeries;
    std::vector<float> predelayRing;
    int predelayMask = 0;
    int predelayWrite = 0;
    RingReach predelayReach;
    Biquad shimmerHighPass;
    BiquadState shimmerState;
    PitchShifter shifter;
    Smoother wetLevel;
    WetFade fade;
};
} // namespace qv::fx::reverb

#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/filters/LadderArithmetic.h"
#include "fx/parts/RingReach.h"

/*  One voice filter, running at four times the sample rate: a four-stage
    ladder low-pass whose output taps morph from four poles through two to
    one, a state-variable filter that morphs low-pass -> band-pass -> high-pass
    -> notch, a damped feedback comb, and three parallel band-passes that
    glide through five vowels. A drive stage with an age bias sits in front of
    every type and, in the ladder, in front of every stage, where it makes the
    resonance bloom and compress the way transistor ladders do. The era
    control adds, in turn, stepped cutoff, sample-rate reduction, bit
    reduction, wrap-around distortion and extra resonance.

    set() is cheap when nothing changed (the voice calls it every sample with
    values that usually repeat); coefficients are recomputed only when the
    cutoff, resonance, morph or era moved. */

namespace qv::filters
{
enum Type : int
{
    typeOff = 0,
    typeLadder,
    typeStateVariable,
    typeComb,
    typeFormant
};

class Filter
{
public:
    using LadderCoefficients = LadderTerms<float>;

    /** Sizes the comb line for 20 Hz at the given (oversampled) rate. */
    void prepare (double oversampledRate);

    /** Clears every memory. */
    void reset() noexcept;

    /** Returns true when the type or any input changed (and the filter with
        it); repeated values cost six comparisons. */
    bool set (int newType, float cutoff, float newResonance, float newMorph, float drive, float age, float era) noexcept
    {
        if (newType == type && cutoff == lastInputs[0] && newResonance == lastInputs[1] && newMorph == lastInputs[2]
            && drive == lastInputs[3] && age == lastInputs[4] && era == lastInputs[5])
            return false;
        change (newType, cutoff, newResonance, newMorph, drive, age, era);
        return true;
    }
    float process (float x) noexcept;

    int getType() const noexcept { return type; }
    int getChangeCount() const noexcept { return changeCount; }

    /** True for a ladder that the four-lane path can run: no decimation, no
        quantisation, no fold. */
    bool isPlainLadder() const noexcept
    {
        return type == typeLadder && decimation == 1 && quantisationStep == 0.0f && fold == 0.0f;
    }

    const LadderCoefficients& getLadderCoefficients() const noexcept { return ladder; }

    /** The ladder's four stage memories and its carried estimate terms, which
        the four-lane path takes over while it runs the filter. */
    LadderMemory<float>& ladderMemories() noexcept { return ladderState; }

    /** The ladder with wrap-around folded into its drive stages (era). */
    static float processLadderFolded (const LadderCoefficients& c, float* s, float x, float fold) noexcept;

private:
    struct Band
    {
        float G = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    void change (int newType, float cutoff, float newResonance, float newMorph, float drive, float age, float era) noexcept;
    void design() noexcept;
    void updateLadderDrive() noexcept;
    void designFormants (float cutoff, float effectiveRate) noexcept;
    float driven (float x) const noexcept;
    float processStateVariable (float x) noexcept;
    float processComb (float x) noexcept;
    float processFormant (float x) noexcept;

    double sampleRate = 192000.0;
    int type = typeOff;

    float driveGain = 1.0f, inverseDriveGain = 1.0f, bias = 0.0f, biasSaturated = 0.0f;
    float fold = 0.0f, morph = 0.0f;

    // The last design: cutoff (-1 forces a new one), resonance, era stiffness,
    // morph and effective rate.
    float designCutoff = -1.0f, designResonance = 0.0f, designStiffness = 0.0f, designMorph = 0.0f, designRate = 0.0f;

    int decimation = 1, holdCounter = 0;
    float heldOutput = 0.0f, quantisationStep = 0.0f;
    int changeCount = 0;

    LadderCoefficients ladder;
    float ladderEstimateScale = 1.0f;
    LadderMemory<float> ladderState;
    std::array<float, 6> lastInputs { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    float resonance = 0.0f, cutoffInUse = 1000.0f, effectiveRate = 192000.0f, stiffness = 0.0f;

    // State variable.
    float svfR2 = 2.0f;
    Band svf;

    // Comb.
    std::vector<float> combLine;
    int combMask = 0, combWrite = 0;
    qv::fx::RingReach combReach; // how much of the line, from its start, the comb wrote since it was last cleared
    float combDelay = 2.0f, combFeedback = 0.0f, combDamping = 0.0f;

    // Formant.
    std::array<Band, 3> bands;
    std::array<float, 3> bandGains { 1.0f, 0.0f, 0.0f };
    float formantR2 = 2.0f;
};
} // namespace qv::filters

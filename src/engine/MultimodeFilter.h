#pragma once

#include "JuceIncludes.h"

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
    /** Everything the ladder needs per sample, in the form the four-lane
        path of the voice filters gathers. */
    struct LadderCoefficients
    {
        // The ladder's arithmetic with its constant factors folded together:
        // estimate = estimateGain x + stateGain ((s4 + g s3) + g^2 s2 + g^3 s1)
        // is 0.625 times the linear estimate of the last stage; each stage's
        // drive w = clamp(driveGain u + driveOffset) and its step
        // v = stageGain S(w) - (stageOffset + g s), so that the drive's
        // scaling and bias cost nothing on the critical path.
        float g = 0.0f, g2 = 0.0f, g3 = 0.0f;
        float estimateGain = 0.0f, stateGain = 0.0f;
        float feedback = 0.0f; // 1.6 k
        float w1 = 0.0f, w2 = 0.0f, w4 = 0.0f;
        float driveGain = 1.0f, driveOffset = 0.0f;
        float stageGain = 0.0f, stageOffset = 0.0f;
    };

    /** Sizes the comb line for 20 Hz at the given (oversampled) rate. */
    void prepare (double oversampledRate);

    /** Clears every memory. */
    void reset() noexcept;

    void set (int type, float cutoff, float resonance, float morph, float drive, float age, float era) noexcept;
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
    std::array<float, 4>& ladderMemories() noexcept { return ladderState; }

    /** One ladder sample with the given coefficients and memories, shared by
        the scalar and the four-lane paths. */
    static float processLadder (const LadderCoefficients& c, float* s, float x) noexcept;
    static float processLadderFolded (const LadderCoefficients& c, float* s, float x, float fold) noexcept;

private:
    struct Band
    {
        float G = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
    };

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
    std::array<float, 4> ladderState {};
    std::array<float, 6> lastInputs { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    float resonance = 0.0f, cutoffInUse = 1000.0f, effectiveRate = 192000.0f, stiffness = 0.0f;

    // State variable.
    float svfR2 = 2.0f;
    Band svf;

    // Comb.
    std::vector<float> combLine;
    int combMask = 0, combWrite = 0;
    float combDelay = 2.0f, combFeedback = 0.0f, combDamping = 0.0f;

    // Formant.
    std::array<Band, 3> bands;
    std::array<float, 3> bandGains { 1.0f, 0.0f, 0.0f };
    float formantR2 = 2.0f;
};
} // namespace qv::filters

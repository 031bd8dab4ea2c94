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

/** The ladder's per-sample arithmetic with its constant factors folded
    together, as plain floats for one filter or as SIMD registers for four
    voices. The stages are written in terms of each saturator's clamped
    argument w: the next saturator's argument is an affine term plus a cubic
    in w, so between two saturators the chain is one clamp, two
    multiplications and a subtraction, while the shaped values, the stage
    memories and the outputs are worked out beside that chain. The same holds
    from the last stage round the feedback path to the next sample's estimate,
    so that a ladder sample costs five short steps in sequence rather than
    some thirty dependent operations. */
template <typename Value>
struct LadderTerms
{
    Value g { 0.0f }, g2 { 0.0f }, g3 { 0.0f };
    // The linear estimate of the last stage (times 0.625, the feedback
    // saturator's input scale): estimateGain x + stateGain ((s4 + g s3) + g^2 s2 + g^3 s1).
    Value estimateGain { 0.0f }, stateGain { 0.0f };
    // A stage's drive: w = clamp(driveGain u + driveOffset, -1.5, 1.5); its
    // step v = stageGain S(w) - (stageOffset + g s).
    Value driveGain { 1.0f }, driveOffset { 0.0f }, stageGain { 0.0f }, stageOffset { 0.0f };
    // The first stage's drive argument from the feedback saturator's w:
    // (driveGain x + driveOffset) - feedbackGain w + feedbackCubic w^3.
    Value feedbackGain { 0.0f }, feedbackCubic { 0.0f };
    // The next stage's drive argument from this stage's memory and w:
    // (carryGain s + carryOffset) + g w - carryCubic w^3.
    Value carryGain { 0.0f }, carryOffset { 0.0f }, carryCubic { 0.0f };
    // The next sample's estimate: the memories' part known at the start of
    // a sample, restGain (((g^3 s1 + g^2 s2) + g s3) + s4) - restOffset,
    // plus reach_n S(w) of stages 1 to 3 as they are worked out (reach_n =
    // tailGain g^(4-n)) and tailGain S(w) of the last stage.
    Value restGain { 0.0f }, restOffset { 0.0f }, reach1 { 0.0f }, reach2 { 0.0f }, reach3 { 0.0f };
    Value tailGain { 0.0f }, tailCubic { 0.0f };
    // Output taps of stages 1, 2 and 4.
    Value w1 { 0.0f }, w2 { 0.0f }, w4 { 0.0f };
    // 1.6 k, used by the folded ladder.
    Value feedback { 0.0f };
};

/** The ladder's memories: the four stage memories and the estimate terms
    carried to the next sample (rest: the part of the next estimate known
    before the last stage; tail: the last stage's clamped argument). While
    the coefficients stay, each sample leaves them for the next; when they
    change, rest is worked out again from the memories with tail 0, which
    gives the estimate the plain formula would. */
template <typename Value>
struct LadderMemory
{
    Value s[4] { Value (0.0f), Value (0.0f), Value (0.0f), Value (0.0f) };
    Value rest { 0.0f }, tail { 0.0f };

    void restart (const LadderTerms<Value>& c) noexcept
    {
        rest = c.stateGain * (((s[3] + c.g * s[2]) + c.g2 * s[1]) + c.g3 * s[0]);
        tail = Value (0.0f);
    }
};

inline float clampToKnee (float v) noexcept { return std::clamp (v, -1.5f, 1.5f); }

inline juce::dsp::SIMDRegister<float> clampToKnee (juce::dsp::SIMDRegister<float> v) noexcept
{
    using Lanes = juce::dsp::SIMDRegister<float>;
    return Lanes::min (Lanes::max (v, Lanes (-1.5f)), Lanes (1.5f));
}

/** One ladder sample for one filter (float) or four (SIMD register), with the
    same operations in the same order in both, so both give the same bits.
    Returns the weighted taps; the soft clip is the caller's. Without age
    every offset term is zero and Biased = false leaves their additions out
    (adding zero changes nothing). */
template <bool Biased, typename Value>
inline Value runLadder (const LadderTerms<Value>& c, LadderMemory<Value>& m, Value x) noexcept
{
    const auto offset = [] (Value a, Value b) noexcept { return Biased ? a + b : a; };
    const Value cubic (4.0f / 27.0f);
    const auto tail = m.tail;
    const auto estimate = ((c.estimateGain * x + m.rest) + c.tailGain * tail) - (c.tailCubic * tail) * (tail * tail);
    const auto we = clampToKnee (estimate);
    auto w = clampToKnee ((offset (c.driveGain * x, c.driveOffset) - c.feedbackGain * we) + (c.feedbackCubic * we) * (we * we));

    // The next estimate's part known now (the last memory, the latest to be
    // ready, added last); each stage adds its own below.
    auto rest = c.restGain * (((c.g3 * m.s[0] + c.g2 * m.s[1]) + c.g * m.s[2]) + m.s[3]);
    if constexpr (Biased)
        rest = rest - c.restOffset;
    const Value* reach[3] = { &c.reach1, &c.reach2, &c.reach3 };

    Value y[4];
    for (int n = 0; n < 3; ++n)
    {
        const auto w2 = w * w;
        const auto next = (offset (c.carryGain * m.s[n], c.carryOffset) + c.g * w) - (c.carryCubic * w) * w2;
        const auto shaped = w - (cubic * w) * w2;
        const auto v = c.stageGain * shaped - offset (c.g * m.s[n], c.stageOffset);
        y[n] = m.s[n] + v;
        m.s[n] = y[n] + v;
        rest = rest + *reach[n] * shaped;
        w = clampToKnee (next);
    }

    const auto v = c.stageGain * (w - (cubic * w) * (w * w)) - offset (c.g * m.s[3], c.stageOffset);
    y[3] = m.s[3] + v;
    m.s[3] = y[3] + v;
    m.rest = rest;
    m.tail = w;
    return (c.w1 * y[0] + c.w2 * y[1]) + c.w4 * y[3];
}

/** True when the ladder's offset terms (from age) are not all zero. */
template <typename Value>
inline bool hasLadderOffsets (const LadderTerms<Value>& c) noexcept
{
    return c.driveOffset != 0.0f || c.stageOffset != 0.0f || c.carryOffset != 0.0f || c.restOffset != 0.0f;
}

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
    float combDelay = 2.0f, combFeedback = 0.0f, combDamping = 0.0f;

    // Formant.
    std::array<Band, 3> bands;
    std::array<float, 3> bandGains { 1.0f, 0.0f, 0.0f };
    float formantR2 = 2.0f;
};
} // namespace qv::filters

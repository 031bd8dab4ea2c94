/*
 * Implements one voice's multimode filter, which can be a ladder, a state-variable filter, a comb
 * or a three-band formant filter. Each type is fed through a driven, biased saturator, and an
 * "era" control adds cutoff stepping, sample-and-hold decimation, output quantisation, wave
 * folding and stiffer resonance. `prepare` sizes the comb line and resets. `change` maps raw
 * controls to derived fields and redesigns coefficients only when a design input differs from the
 * cached one. `process` runs one sample through the current type, then quantises and soft-clips
 * it. `prepare` must precede `change`, and `change` must precede `process`.
 */
#include "engine/filters/MultimodeFilter.h"

#include "engine/filters/FilterShapers.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>

namespace qv::filters
{
namespace
{
// Vowel rows: F1, gain 1, F2, gain 2, F3, gain 3 (A, E, I, O, U).
constexpr float vowels[5][6] = {
    { 730.0f, 1.0f, 1090.0f, 0.5f, 2440.0f, 0.25f },
    { 530.0f, 1.0f, 1840.0f, 0.4f, 2480.0f, 0.3f },
    { 270.0f, 1.0f, 2290.0f, 0.25f, 3010.0f, 0.2f },
    { 570.0f, 1.0f, 840.0f, 0.45f, 2410.0f, 0.1f },
    { 300.0f, 1.0f, 870.0f, 0.3f, 2240.0f, 0.08f },
};

float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

// Adds the bias, applies gain and saturates, optionally crossfading toward `wrap` by `fold`. It
// then removes the saturated bias, so with `fold` at 0 a zero input gives zero output. Finally it
// divides by the gain.
float drivenSample (float x, float gain, float inverseGain, float bias, float biasSaturated, float fold) noexcept
{
    const auto a = gain * (x + bias);
    auto shaped = saturate (a);
    if (fold != 0.0f)
        shaped += fold * (wrap (a) - shaped);
    return (shaped - biasSaturated) * inverseGain;
}

// G = tan(π f / rate); e.g. f = 1000 Hz at 96 kHz gives G ≈ 0.0327. a1, a2 and a3 are the
// per-sample gains that `processStateVariable` and `processFormant` use.
void designBand (float& G, float& a1, float& a2, float& a3, float frequency, float rate, float r2) noexcept
{
    G = (float) std::tan (juce::MathConstants<double>::pi * (double) frequency / (double) rate);
    a1 = 1.0f / (1.0f + G * (r2 + G));
    a2 = G * a1;
    a3 = G * a2;
}
} // namespace

void Filter::prepare (double oversampledRate)
{
    sampleRate = oversampledRate;
    // Enough samples for one period at the 20 Hz cutoff floor plus a margin. For example, 48 kHz
    // needs 2400 + 8 = 2408, rounded up to 4096.
    const auto needed = (int) std::ceil (oversampledRate / 20.0) + 8;
    const auto length = (size_t) juce::nextPowerOfTwo (needed);
    // A line of the same length is kept: reset() clears what the comb wrote.
    combReach.size (combLine, length, combWrite);
    // The length is a power of two, so `& combMask` wraps indexes, including negative ones.
    combMask = (int) combLine.size() - 1;
    // A negative cutoff never matches a design value, which is at least 20 Hz or a positive
    // fraction of the rate, so the next `change` always redesigns.
    designCutoff = -1.0f;
    lastInputs.fill (-1.0f);
    reset();
}

void Filter::reset() noexcept
{
    ladderState = {};
    svf.ic1 = svf.ic2 = 0.0f;
    for (auto& band : bands)
        band.ic1 = band.ic2 = 0.0f;
    // The comb writes from the line's start after a reset, so only the
    // samples below its write index can hold anything until it wraps: at
    // 384 kHz the line is 512 kB a filter, and clearing it whole for every
    // note, filter type change and activation cost more than everything else
    // they do.
    combReach.clear (combLine, combMask + 1, combWrite);
    combDamping = 0.0f;
    holdCounter = 0;
    heldOutput = 0.0f;
}

void Filter::change (int newType, float cutoff, float newResonance, float newMorph, float drive, float age, float era) noexcept
{
    // State built by one filter type means nothing to another. The cached cutoff is cleared so the
    // new type gets its own coefficients even when the controls are unchanged.
    if (newType != type)
    {
        type = newType;
        reset();
        designCutoff = -1.0f;
    }
    lastInputs = { cutoff, newResonance, newMorph, drive, age, era };
    ++changeCount;

    // Era stages in turn: steps from 0.1, reduction from 0.3, bits from 0.5, fold from 0.6 and
    // stiffness from 0.7, each reaching 1 at era 1. For example, era 0.55 gives steps 0.5,
    // reduction ≈ 0.36, bits 0.1, and no fold or stiffness.
    const auto steps = clamp01 ((era - 0.1f) / 0.9f);
    const auto reduction = clamp01 ((era - 0.3f) / 0.7f);
    const auto bits = clamp01 (2.0f * (era - 0.5f));
    fold = clamp01 ((era - 0.6f) / 0.4f);
    const auto newStiffness = clamp01 ((era - 0.7f) / 0.3f);

    // A non-finite cutoff falls back to 1000 Hz.
    auto v = std::isfinite (cutoff) ? std::clamp (cutoff, 20.0f, 20000.0f) : 1000.0f;
    if (steps > 0.0f)
    {
        // The number of cutoff steps per octave falls from 96 at `steps` 0 to 1 at `steps` 1. With
        // 1 step, 1000 Hz has log2 ≈ 9.97, which rounds to 10 and gives 1024 Hz.
        const auto perOctave = std::pow (96.0f, 1.0f - steps);
        v = std::exp2 (std::round (std::log2 (v) * perOctave) / perOctave);
    }

    decimation = 1;
    if (reduction > 0.0f)
        decimation = std::max ((int) std::lround (std::exp2 (reduction * std::log2 (sampleRate / 8000.0))), 1);
    const auto rate = (float) (sampleRate / decimation);
    // Keeps the cutoff below the decimated rate's Nyquist frequency, so tan(π v / rate) stays
    // finite and positive.
    v = std::min (v, 0.49f * rate);

    // The step grows from 2^−23 toward 2^−7 at bits 1; bits 0 turns quantisation off.
    quantisationStep = bits > 0.0f ? std::exp2 (16.0f * bits - 23.0f) : 0.0f;

    // Drive 0 gives a gain of 0.25 and drive 1 gives 8.25.
    driveGain = 8.0f * drive * drive + 0.25f;
    inverseDriveGain = 1.0f / driveGain;
    bias = 0.3f * age;
    biasSaturated = saturate (0.3f * age * driveGain);
    morph = std::isfinite (newMorph) ? clamp01 (newMorph) : 0.0f;
    resonance = std::isfinite (newResonance) ? clamp01 (newResonance) : 0.0f;

    // The rate takes part because decimation changes it without any change in cutoff.
    if (v != designCutoff || resonance != designResonance || newStiffness != designStiffness
        || morph != designMorph || rate != designRate)
    {
        designCutoff = v;
        designResonance = resonance;
        designStiffness = newStiffness;
        designMorph = morph;
        designRate = rate;
        cutoffInUse = v;
        effectiveRate = rate;
        stiffness = newStiffness;
        design();
    }

    // The drive terms depend on `driveGain` and `bias`, which every call may change, so they are
    // rebuilt outside the design check.
    if (type == typeLadder)
    {
        updateLadderDrive();
        ladderState.restart (ladder);
    }
}

void Filter::design() noexcept
{
    const auto G = (float) std::tan (juce::MathConstants<double>::pi * (double) cutoffInUse / (double) effectiveRate);

    switch (type)
    {
        case typeLadder:
        {
            // g is the one-pole stage gain from G; e.g. G = 1 gives g = 0.5.
            const auto g = G / (1.0f + G);
            // Resonance 1 gives k = 4, and full stiffness raises that to 5.6.
            const auto k = 4.0f * resonance + 1.6f * resonance * stiffness;
            const auto b = 1.0f + 0.35f * k;
            ladder.g = g;
            ladder.g2 = g * g;
            ladder.g3 = ladder.g2 * g;
            const auto g4 = ladder.g3 * g;
            ladder.feedback = 1.6f * k;
            ladderEstimateScale = 1.0f / (1.0f + k * g4);
            ladder.estimateGain = 0.625f * ladderEstimateScale * g4;
            ladder.stateGain = 0.625f * ladderEstimateScale * (1.0f - g);
            ladder.carryCubic = g * (4.0f / 27.0f);
            // Morph crossfades the outputs: 0 takes stage four, 0.5 stage two and 1 stage one. For
            // example, morph 0.25 gives M = 0.5, so w2 = w4 = 0.5 b.
            const auto M = 2.0f * morph;
            if (M < 1.0f)
            {
                ladder.w1 = 0.0f;
                ladder.w2 = b * M;
                ladder.w4 = b * (1.0f - M);
            }
            else
            {
                ladder.w1 = b * (M - 1.0f);
                ladder.w2 = b * (2.0f - M);
                ladder.w4 = 0.0f;
            }
            break;
        }
        case typeStateVariable:
            // Resonance 0 gives a damping of 2. Resonance 1 gives 0.03 with no stiffness, and with
            // full stiffness it goes slightly below zero.
            svfR2 = 2.0f - 2.0f * resonance * (0.985f + 0.03f * stiffness);
            designBand (svf.G, svf.a1, svf.a2, svf.a3, cutoffInUse, effectiveRate, svfR2);
            break;
        case typeComb:
            // One period of the cutoff in samples, e.g. 48000 / 1000 = 48. The clamp keeps both
            // interpolation taps inside the line.
            combDelay = std::clamp (effectiveRate / cutoffInUse, 2.0f, (float) combLine.size() - 5.0f);
            // Morph above 0.5 makes the feedback negative.
            combFeedback = 0.97f * resonance * (1.0f - 2.0f * morph);
            break;
        case typeFormant:
            designFormants (cutoffInUse, effectiveRate);
            break;
        default:
            break;
    }
}

void Filter::designFormants (float cutoff, float rate) noexcept
{
    // Picks a vowel row from 0 to 3 and a fraction toward the next row. Morph 0.6 gives 2.4, so i
    // = 2 and t = 0.4. Morph 1 gives i = 3 and t = 1, the last row exactly.
    const auto i = std::min ((int) std::floor (4.0f * morph), 3);
    const auto t = 4.0f * morph - (float) i;
    formantR2 = 2.0f - 2.0f * 0.985f * (0.75f + 0.24f * resonance);
    for (int b = 0; b < 3; ++b)
    {
        const auto frequency = vowels[i][2 * b] + t * (vowels[i + 1][2 * b] - vowels[i][2 * b]);
        const auto gain = vowels[i][2 * b + 1] + t * (vowels[i + 1][2 * b + 1] - vowels[i][2 * b + 1]);
        // The table frequencies are scaled by cutoff / 1000. The upper bound is at least 20, so
        // the clamp's low bound never exceeds its high one.
        const auto scaled = std::clamp (frequency * cutoff / 1000.0f, 20.0f, std::max (20.0f, 0.45f * rate));
        auto& band = bands[(size_t) b];
        designBand (band.G, band.a1, band.a2, band.a3, scaled, rate, formantR2);
        bandGains[(size_t) b] = b == 0 ? 1.0f : gain;
    }
}

// Combines drive gain and bias with the designed g terms into the products stored in `ladder`.
// `processLadderFolded` reads `driveGain`, `driveOffset`, `stageGain` and `stageOffset`, and the
// rest go to `runLadder`. It must run after `design`, because it reads `c.g`, `c.g2`, `c.g3` and
// `c.stateGain`.
void Filter::updateLadderDrive() noexcept
{
    constexpr auto cubic = 4.0f / 27.0f;
    auto& c = ladder;
    c.driveGain = driveGain;
    c.driveOffset = driveGain * bias;
    c.stageGain = c.g * inverseDriveGain;
    c.stageOffset = c.stageGain * biasSaturated;
    c.feedbackGain = driveGain * c.feedback;
    c.feedbackCubic = c.feedbackGain * cubic;
    c.carryGain = driveGain * (1.0f - c.g);
    c.carryOffset = c.driveOffset - driveGain * c.stageOffset;
    c.restGain = c.stateGain * (1.0f - 2.0f * c.g);
    c.restOffset = 2.0f * c.stateGain * c.stageOffset * (((1.0f + c.g) + c.g2) + c.g3);
    c.tailGain = 2.0f * c.stateGain * c.stageGain;
    c.reach1 = c.tailGain * c.g3;
    c.reach2 = c.tailGain * c.g2;
    c.reach3 = c.tailGain * c.g;
    c.tailCubic = c.tailGain * cubic;
}

float Filter::driven (float x) const noexcept
{
    return drivenSample (x, driveGain, inverseDriveGain, bias, biasSaturated, fold);
}

float Filter::processLadderFolded (const LadderCoefficients& c, float* s, float x, float foldAmount) noexcept
{
    // Predicts the ladder output from the input and the current stage memories, so the feedback
    // can be applied before the stages run this sample.
    const auto estimate = c.estimateGain * x + c.stateGain * (((s[3] + c.g * s[2]) + c.g2 * s[1]) + c.g3 * s[0]);
    auto u = x - c.feedback * saturate (estimate);
    float y[4];
    for (int n = 0; n < 4; ++n)
    {
        const auto a = c.driveGain * u + c.driveOffset;
        auto shaped = saturate (a);
        if (foldAmount != 0.0f)
            shaped += foldAmount * (wrap (a) - shaped);
        // v is half the stage's step. y = s + v is the output, and s = y + v stores the new
        // memory.
        const auto v = c.stageGain * shaped - (c.stageOffset + c.g * s[n]);
        y[n] = s[n] + v;
        s[n] = y[n] + v;
        u = y[n];
    }
    // Mixes stage outputs one, two and four by the morph weights set in `design`.
    return (c.w1 * y[0] + c.w2 * y[1]) + c.w4 * y[3];
}

float Filter::processStateVariable (float x) noexcept
{
    const auto u = driven (x);
    const auto t = u - svf.ic2;
    const auto bp = svf.a1 * svf.ic1 + svf.a2 * t;
    const auto lp = svf.ic2 + svf.a2 * svf.ic1 + svf.a3 * t;
    // Only the band memory passes through the saturator, which bounds its growth at high
    // resonance; the low memory updates linearly.
    svf.ic1 = 2.0f * saturate ((2.0f * bp - svf.ic1) * 0.5f);
    svf.ic2 = 2.0f * lp - svf.ic2;

    const auto low = lp;
    const auto band = svfR2 * bp;
    const auto high = u - svfR2 * bp - lp;
    // M from 0 to 3 crossfades low → band → high → notch, with the notch formed as high plus low.
    const auto M = 3.0f * morph;
    if (M < 1.0f)
        return low + M * (band - low);
    if (M < 2.0f)
        return band + (M - 1.0f) * (high - band);
    const auto notch = high + low;
    return high + (M - 2.0f) * (notch - high);
}

float Filter::processComb (float x) noexcept
{
    const auto whole = (int) combDelay;
    const auto fraction = combDelay - (float) whole;
    // Reads the samples `whole` and `whole + 1` back from the write index and interpolates
    // linearly by the fractional part of the delay.
    const auto newer = combLine[(size_t) ((combWrite - whole) & combMask)];
    const auto older = combLine[(size_t) ((combWrite - whole - 1) & combMask)];
    const auto tap = newer + fraction * (older - newer);
    // A one-pole smoother on the tap damps the high frequencies that return through the feedback.
    combDamping += 0.35f * (tap - combDamping);
    const auto y = driven (x) + combFeedback * combDamping;
    combLine[(size_t) combWrite] = y;
    combWrite = (combWrite + 1) & combMask;
    combReach.advanced (combWrite);
    // The output is scaled down as the feedback grows. At a feedback of 0.97 the factor is 1 −
    // 0.582 = 0.418.
    return y * (1.0f - 0.6f * std::abs (combFeedback));
}

float Filter::processFormant (float x) noexcept
{
    const auto u = driven (x);
    float sum = 0.0f;
    for (size_t b = 0; b < 3; ++b)
    {
        auto& band = bands[b];
        const auto t = u - band.ic2;
        const auto bp = band.a1 * band.ic1 + band.a2 * t;
        const auto lp = band.ic2 + band.a2 * band.ic1 + band.a3 * t;
        band.ic1 = 2.0f * bp - band.ic1;
        band.ic2 = 2.0f * lp - band.ic2;
        sum += bandGains[b] * formantR2 * bp;
    }
    return sum;
}

float Filter::process (float x) noexcept
{
    if (type == typeOff)
        return x;

    // Sample-and-hold: with decimation 3, one sample is computed and then repeated for the next
    // two calls.
    if (decimation > 1)
    {
        if (holdCounter > 0)
        {
            --holdCounter;
            return heldOutput;
        }
        holdCounter = decimation - 1;
    }

    float y = 0.0f;
    switch (type)
    {
        case typeLadder:
            // Folding needs the scalar path with folding in every stage. Otherwise the biased
            // `runLadder` variant is used only when the ladder has offsets.
            if (fold != 0.0f)
                y = processLadderFolded (ladder, ladderState.s, x, fold);
            else if (hasLadderOffsets (ladder))
                y = runLadder<true> (ladder, ladderState, x);
            else
                y = runLadder<false> (ladder, ladderState, x);
            break;
        case typeStateVariable: y = processStateVariable (x); break;
        case typeComb: y = processComb (x); break;
        case typeFormant: y = processFormant (x); break;
        default: y = x; break;
    }

    // Rounds to the nearest multiple of the step. The held output below includes both the
    // quantisation and the soft clip.
    if (quantisationStep > 0.0f)
        y = quantisationStep * std::round (y / quantisationStep);
    y = softClipAboveOne (y);
    heldOutput = y;
    return y;
}
} // namespace qv::filters

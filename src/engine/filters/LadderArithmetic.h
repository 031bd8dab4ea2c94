#pragma once

#include <algorithm>
#include <type_traits>

/*  The ladder low-pass's per-sample arithmetic, written once for one filter
    (floats) and for four voices at a time (SIMD registers): its folded
    coefficients, its memories and one sample's step. Both the scalar filter
    and the four-lane ladders run exactly this code, so they give the same
    bits. */

namespace qv::filters
{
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

/** The saturators' knee: the clamp of their argument to -1.5..1.5, for one
    value or for a register of lanes (which brings its own min and max). */
template <typename Value>
inline Value clampToKnee (Value v) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
        return std::clamp (v, Value (-1.5f), Value (1.5f));
    else
        return Value::min (Value::max (v, Value (-1.5f)), Value (1.5f));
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
} // namespace qv::filters

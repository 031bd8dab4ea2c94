#pragma once

#include "JuceForward.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace qv::fx
{
/** Indices of the 82 effect parameters in the chain's own order. It differs
    from the parameter layout in one place: the 16 tremolo steps follow
    `trStereo` here, so the three groups below are contiguous. */
namespace param
{
enum Index : int
{
    htOn, htMode, htRate, htSync, htDivision, htDepth, htSplit, htKeyTrack, htHarmonic, htStereo,
    trOn, trRate, trSync, trDivision, trShape, trAttack, trHold, trDecay, trRest, trDepth, trSmooth, trStereo,
    trStep1, // trStep1 .. trStep16 are trStep1 + 0 .. trStep1 + 15
    chOn = trStep1 + 16, chVoices, chMode, chCents, chHz, chDivision, chSpread, chMix,
    flOn, flMode, flRate, flSync, flDivision, flDepth, flFeedback, flKeyTrack, flMix,
    dlOn, dlSync, dlDivL, dlDivR, dlTimeL, dlTimeR, dlFeedback, dlTransform, dlPitch, dlShift, dlTilt, dlPrism, dlFreeze, dlMix,
    rvOn, rvSize, rvPredelay, rvDecayLow, rvDecayMid, rvDecayHigh, rvDiffusion, rvBloom, rvTune, rvShimmer, rvShimmerPitch, rvFreeze, rvMix,
    count
};
static_assert (count == 82);
static_assert (chOn == 38 && flOn == 46 && dlOn == 55 && rvOn == 69);

/** The parameter id of an index ("htOn", "trStep7", ...). */
juce::String idOf (int index);
} // namespace param

/** The effect parameters as pointers to atomic engine values (Hz, ms, dB,
    0..1, choice index, on/off as 0 or 1). The processor binds one set to
    the parameter tree; the chain keeps further sets whose pointers aim at
    its own delayed copies, so an effect reads every set the same way. */
struct Parameters
{
    using Pointer = std::atomic<float>*;

    std::array<Pointer, 22> head {};   // htOn .. trStereo
    std::array<Pointer, 16> steps {};  // trStep1 .. trStep16
    std::array<Pointer, 44> tail {};   // chOn .. rvMix

    /** Each parameter's default engine value, in index order (set by attach):
        what the chain uses in place of a value that is not a finite number. */
    std::array<float, 82> defaults {};

    /** Binds every pointer to the tree's raw value of its id, in index order,
        and reads the defaults. */
    void attach (juce::AudioProcessorValueTreeState& tree);

    /** Calls function (Pointer&) on each of the 82 pointer slots in index order. */
    template <typename Function>
    void forEach (Function&& function)
    {
        for (auto& p : head) function (p);
        for (auto& p : steps) function (p);
        for (auto& p : tail) function (p);
    }

    Pointer pointer (int index) const noexcept
    {
        if (index < 22) return head[(size_t) index];
        if (index < 38) return steps[(size_t) (index - 22)];
        return tail[(size_t) (index - 38)];
    }

    float value (int index) const noexcept { return pointer (index)->load (std::memory_order_relaxed); }
    bool isOn (int index) const noexcept { return value (index) > 0.5f; }
    int choice (int index) const noexcept { return (int) value (index); }
    float step (int k) const noexcept { return value (param::trStep1 + k); } // k = 0..15
};
} // namespace qv::fx

#pragma once

#include "JuceForward.h"
#include "engine/envelopes/ModEnvelope.h"

#include <array>
#include <atomic>

/*  The bound parameter values of one modulation envelope. The audio thread
    turns them into plain envelope settings (synced to the tempo and scaled by
    a voice's matrix values when asked) every 16 samples; the envelope itself
    never reads a parameter. */

namespace qv::envelope
{
/** Settings with a voice's seven stage values from the matrix applied (delay,
    attack, hold, decay, sustain, release and off): times scale by 2^(4v),
    the sustain adds v within 0..1. */
Settings withStages (Settings base, const float* stageValues) noexcept;

struct Parameters
{
    /** The parameters in binding order; ids are "env" + n + suffix. */
    enum Index : int
    {
        mode = 0,
        delay,
        attack,
        hold,
        decay,
        sustain,
        release,
        off,
        curve,
        attackCurve,
        sync,
        level,
        loop,
        trigger,
        delayDiv,
        attackDiv,
        holdDiv,
        decayDiv,
        releaseDiv,
        offDiv,
        count
    };

    /** The id suffixes in binding order. */
    static const std::array<const char*, count> suffixes;

    /** Binds the pointers to the parameters "env" + (index + 1) + suffix; a
        parameter that does not exist leaves its pointer null. */
    void attach (juce::AudioProcessorValueTreeState& tree, int index);

    /** The settings at the given tempo; stageValues is null or points at the
        matrix values of the seven modulated stages, in the envelope's column
        order (qv::matrix::familycolumns: delay, attack, hold, decay, sustain,
        release, off). */
    Settings settings (double bpm, const float* stageValues) const noexcept;

    /** The value of one parameter, 0 when it is not bound. */
    float read (Index index) const noexcept;

    /** True when the envelope is a Trapezoid that follows its free runner. */
    bool isFreeTrapezoid() const noexcept;

    /** Linear ramps accumulate in double precision. */
    bool precise = false;
    std::array<const std::atomic<float>*, count> values {};
};
} // namespace qv::envelope

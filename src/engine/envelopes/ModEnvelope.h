#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

/*  A modulation envelope: a small stage machine that runs one sample at a
    time and yields a level in 0..1.

    Six shapes share one machine (AD, ASR, ADSR, AHDSR, DADSR and a looping
    Trapezoid). Every segment lasts a whole number of samples that is fixed
    when the segment starts, so a looping envelope's phase at any sample can
    be computed in closed form (placeInLoop) instead of being stepped there.
    Curved segments are exponentials whose per-sample factor is computed once
    at the segment's start; linear segments can accumulate in double precision
    so that ten-second ramps at high sample rates still land on their targets.
    A linear decay always steps toward its current target, which the owner may
    move at any time (a sustain knob turned mid-decay). */

namespace qv::envelope
{
/** The envelope's shapes. */
enum Mode : int
{
    modeAD = 0,
    modeASR,
    modeADSR,
    modeAHDSR,
    modeDADSR,
    modeTrapezoid
};

/** Plain values that shape one envelope; times are in seconds. */
struct Settings
{
    int mode = modeADSR;
    float delay = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.0f, off = 0.0f;
    float curve = 0.0f;       // shape of decay and release; only its magnitude counts
    float attackCurve = 0.0f; // shape of the attack; a negative value mirrors it
    bool loop = false;
    bool free = false;
    bool precise = false;
};

/** The newest voice's envelope readout, published by the audio thread. */
struct Telemetry
{
    std::atomic<bool> sounding { false };
    std::atomic<float> secondsSinceStart { 0.0f };
    std::atomic<float> secondsSinceRelease { -1.0f };
    std::array<std::atomic<float>, 4> levels {};
};
} // namespace qv::envelope

namespace qv
{
class ModEnvelope
{
public:
    enum Stage : int
    {
        idle = 0,
        delay,
        attack,
        hold,
        decay,
        sustain,
        release,
        off
    };

    envelope::Settings settings;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        ratesDecay = std::numeric_limits<float>::quiet_NaN();
    }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Idle at level 0, as a fresh string leaves it. */
    void setIdle() noexcept;

    /** Starts the envelope from wherever its level stands (a retrigger rises
        from the current level). */
    void start() noexcept;

    /** Advances one sample and returns the level. */
    inline float next() noexcept;

    /** Advances several samples. */
    void advance (std::int64_t samples) noexcept;

    /** The note was released. */
    void noteOff() noexcept;

    /** Enters a decay or release from the given level, curved when the
        settings' curve is not 0, else linear. */
    void startCurve (Stage stage, float fromLevel) noexcept;

    /** Puts a Trapezoid that has just been started from level 0 where
        stepping it samplesIntoLoop samples would leave it; samplesIntoLoop
        must lie inside one loop (0 <= samplesIntoLoop < loopLength()). */
    void placeInLoop (std::int64_t samplesIntoLoop) noexcept;

    /** Samples in one Trapezoid loop (attack, on, decay, off) at the current
        settings; every stage lasts at least one sample. */
    std::int64_t loopLength() const noexcept;

    /** True when all four Trapezoid stages round to no sample at all: such a
        loop has no phase to place, so a free runner stops instead. */
    bool hasEmptyLoop() const noexcept;

    float getLevel() const noexcept { return level; }
    Stage getStage() const noexcept { return stage; }
    bool isGateOpen() const noexcept { return gate; }

    /** Samples that a stage of this length occupies: round(fs x seconds),
        at least 1. */
    std::int64_t samplesFor (float seconds) const noexcept;

private:
    void beginAttack() noexcept;
    void finishAttack() noexcept;
    void beginCurve (Stage curveStage, float from, float amount, std::int64_t samples, bool mirroredShape) noexcept;
    void beginLinearRamp (double from, double rate) noexcept;
    void finishDecay() noexcept;
    void stepAttack() noexcept;
    void stepDecay() noexcept;
    void stepRelease() noexcept;
    inline float decayTarget() const noexcept;
    double rampValue() const noexcept { return rampOrigin + rampRate * (double) rampIndex; }
    struct DecayRates
    {
        double fall = 0.0, rise = 0.0;
    };
    inline const DecayRates& decayRates (float target) noexcept;
    static std::int64_t countFor (double sampleRate, float seconds) noexcept;

    double sampleRate = 44100.0;
    Stage stage = idle;
    float level = 0.0f;
    float releaseStep = 0.0f;

    // Linear ramps: value = origin + rate x index (precise), or the level
    // accumulated in float (not precise).
    double rampOrigin = 0.0;
    double rampRate = 0.0;
    std::int64_t rampIndex = 0;

    std::int64_t countdown = 0;   // delay, hold, off
    std::int64_t samplesLeft = 0; // attack, curved segments, release

    bool gate = false;
    bool curved = false;
    bool mirrored = false;

    // Curved segments: r runs from 1 to m = e^k, multiplied by q = e^(k / n).
    float curveStart = 0.0f;
    double curveRunning = 1.0;
    double curveTotal = 1.0;
    double curveFactor = 1.0;
    double curveExponent = 0.0;
    std::int64_t curveLength = 1;

    // A linear decay's slopes for settings.decay == ratesDecay and the target
    // ratesTarget: the decay reads them every sample, the settings change rarely.
    float ratesDecay = std::numeric_limits<float>::quiet_NaN(), ratesTarget = 0.0f;
    DecayRates rates;
};

float ModEnvelope::decayTarget() const noexcept
{
    switch (settings.mode)
    {
        case envelope::modeASR:
        case envelope::modeADSR:
        case envelope::modeAHDSR:
        case envelope::modeDADSR:
            return settings.sustain;
        default:
            return 0.0f;
    }
}

const ModEnvelope::DecayRates& ModEnvelope::decayRates (float target) noexcept
{
    if (! (settings.decay == ratesDecay && target == ratesTarget))
    {
        // Full-scale falls take the decay time from 1 to the target; a target
        // above the level (sustain raised mid-decay) is approached at the
        // slope that spans the whole range in the decay time.
        ratesDecay = settings.decay;
        ratesTarget = target;
        const auto n = (double) samplesFor (settings.decay);
        rates.fall = -(1.0 - (double) target) / n;
        rates.rise = 1.0 / n;
    }
    return rates;
}

float ModEnvelope::next() noexcept
{
    switch (stage)
    {
        case delay:
        case off:
            if (countdown-- <= 1)
                beginAttack();
            break;
        case attack:
            stepAttack();
            break;
        case hold:
            if (countdown-- <= 1)
                startCurve (decay, level);
            break;
        case decay:
            stepDecay();
            break;
        case sustain:
            level = settings.mode == envelope::modeASR ? 1.0f : settings.sustain;
            break;
        case release:
            stepRelease();
            break;
        case idle:
            break;
    }
    return level;
}
} // namespace qv

/*
 * Steps a modulation envelope one sample at a time through delay, attack, hold, decay, sustain,
 * release and off. It can also put a looping Trapezoid straight at any phase. Callers write
 * settings, call start, then call next per sample or advance for a run, and call noteOff at
 * release; placeInLoop only follows a fresh start from level 0. Linear segments keep an origin,
 * rate and index, so precise mode can recompute the level instead of summing it. Curved segments
 * multiply a running factor from 1 toward e^k.
 */
#include "engine/envelopes/ModEnvelope.h"

#include <algorithm>
#include <cmath>

namespace qv
{
namespace
{
// A curve setting of 1 gives k = -6 for an attack or -8 for a decay or release; only the magnitude
// of the setting enters k.
constexpr float attackCurveScale = -6.0f;
constexpr float fallCurveScale = -8.0f;
// A linear decay ends on the sample whose step would reach its target; the
// margin absorbs the last bits of rounding in the ramp's arithmetic.
constexpr double arrivalMargin = 1.0 + 1.0e-6;
} // namespace

std::int64_t ModEnvelope::countFor (double rate, float seconds) noexcept
{
    // The clamp keeps the product within what llround can return as a 64-bit count; 0.0104 s at
    // 48000 Hz rounds 499.2 to 499, and negative seconds give a negative count.
    const auto samples = std::clamp ((double) seconds * rate, -1.0e15, 1.0e15);
    return std::llround (samples);
}

std::int64_t ModEnvelope::samplesFor (float seconds) const noexcept
{
    // Zero or negative times still last one sample, so every stage sized here ends, and no ramp
    // divides by 0.
    return std::max<std::int64_t> (countFor (sampleRate, seconds), 1);
}

std::int64_t ModEnvelope::loopLength() const noexcept
{
    // Each term is at least 1, so a loop lasts at least 4 samples even when all four times are 0.
    return samplesFor (settings.attack) + samplesFor (settings.hold)
         + samplesFor (settings.decay) + samplesFor (settings.off);
}

bool ModEnvelope::hasEmptyLoop() const noexcept
{
    // This sums the unclamped counts: four zero times sum to 0 and report an empty loop, while
    // loopLength would still give 4.
    return countFor (sampleRate, settings.attack) + countFor (sampleRate, settings.hold)
         + countFor (sampleRate, settings.decay) + countFor (sampleRate, settings.off) < 1;
}

void ModEnvelope::setIdle() noexcept
{
    stage = idle;
    level = 0.0f;
    rampOrigin = rampRate = 0.0;
    rampIndex = 0;
    countdown = samplesLeft = 0;
    gate = curved = mirrored = false;
}

void ModEnvelope::start() noexcept
{
    // The gate stays open until noteOff; a Trapezoid's finishDecay reads it to choose between
    // looping on and going idle.
    gate = true;
    if (settings.mode == envelope::modeDADSR)
    {
        stage = delay;
        // A delay that rounds to 0 leaves countdown at 0, so the first next() already begins the
        // attack.
        countdown = countFor (sampleRate, settings.delay);
        return;
    }
    beginAttack();
}

void ModEnvelope::beginAttack() noexcept
{
    stage = attack;
    if (settings.attackCurve != 0.0f)
    {
        // A curved attack rises from the current level over the full attack length; only the
        // linear attack below is shortened on a retrigger.
        beginCurve (attack, level, attackCurveScale * std::abs (settings.attackCurve),
                    samplesFor (settings.attack), settings.attackCurve < 0.0f);
        return;
    }

    curved = false;
    const auto n = (double) samplesFor (settings.attack);
    beginLinearRamp (level, 1.0 / n);
    // A retriggered attack keeps the full-scale slope and so needs fewer samples.
    samplesLeft = std::max<std::int64_t> ((std::int64_t) std::ceil ((1.0 - (double) level) * n - 1.0e-6), 1);
}

void ModEnvelope::beginLinearRamp (double from, double rate) noexcept
{
    rampOrigin = from;
    rampRate = rate;
    rampIndex = 0;
}

void ModEnvelope::beginCurve (Stage curveStage, float from, float amount, std::int64_t samples, bool mirroredShape) noexcept
{
    stage = curveStage;
    curved = true;
    mirrored = mirroredShape;
    curveStart = from;
    curveLength = std::max<std::int64_t> (samples, 1);
    curveExponent = (double) amount;
    // r starts at 1 and each sample multiplies it by q = e^(k/n), reaching m = e^k after n
    // samples; amount is negative here, so both q and m lie below 1.
    curveTotal = std::exp (curveExponent);
    curveFactor = std::exp (curveExponent / (double) curveLength);
    curveRunning = 1.0;
    samplesLeft = curveLength;
}

void ModEnvelope::startCurve (Stage curveStage, float fromLevel) noexcept
{
    level = fromLevel;
    const auto length = samplesFor (curveStage == release ? settings.release : settings.decay);
    if (settings.curve != 0.0f)
    {
        beginCurve (curveStage, fromLevel, fallCurveScale * std::abs (settings.curve), length, false);
        return;
    }

    stage = curveStage;
    curved = false;
    samplesLeft = length;
    if (curveStage == release)
    {
        // releaseStep drives the float path and the ramp drives the precise one; both fall from
        // fromLevel to 0 in length samples, so 0.8 over 400 samples is 0.002 per sample.
        releaseStep = fromLevel / (float) length;
        beginLinearRamp (fromLevel, -(double) fromLevel / (double) length);
    }
    else
    {
        // The decay's rate is chosen per sample, toward the target of the moment.
        beginLinearRamp (fromLevel, 0.0);
    }
}

void ModEnvelope::advance (std::int64_t samples) noexcept
{
    // The same steps as calling next() that many times, with the stages that
    // only count or hold skipped over in one go.
    while (samples > 0)
    {
        // Each pass either consumes a run of samples at once or falls through to the single next()
        // at the bottom, which handles every change of stage.
        switch (stage)
        {
            case idle:
                return;
            case sustain:
                next(); // sets the same level however often it runs
                return;
            case delay:
            case hold:
            case off:
                // Each sample counts down, and the stage ends on the sample
                // that finds the count at 1 or below.
                if (countdown > samples)
                {
                    countdown -= samples;
                    return;
                }
                // Otherwise single next() calls take the count down until the stage changes.
                break;
            case attack:
                // Curved attacks, and the last sample of a linear one, fall through to stepAttack,
                // which calls finishAttack when one sample is left.
                if (! curved && samplesLeft - 1 > 0)
                {
                    // A linear attack steps on until one sample is left: a
                    // precise one lands where its ramp stands, the other adds
                    // its step each sample.
                    const auto steps = std::min (samples, samplesLeft - 1);
                    rampIndex += steps;
                    if (settings.precise)
                    {
                        level = (float) rampValue();
                    }
                    else
                    {
                        const auto step = (float) rampRate;
                        auto value = level;
                        // Repeated float additions reproduce the level that per-sample stepAttack
                        // calls reach; one multiplication would round differently.
                        for (std::int64_t i = 0; i < steps; ++i)
                            value += step;
                        level = value;
                    }
                    samplesLeft -= steps;
                    samples -= steps;
                    continue;
                }
                break;
            case decay:
                if (! curved)
                {
                    // A linear decay steps toward its target until the step
                    // would reach it; the target and slopes hold meanwhile.
                    const auto target = decayTarget();
                    const auto& slopes = decayRates (target);
                    bool arrived = false;
                    if (settings.precise)
                    {
                        for (; samples > 0; --samples)
                        {
                            const auto current = rampValue();
                            const auto distance = (double) target - current;
                            const auto slope = distance < 0.0 ? slopes.fall : slopes.rise;
                            if (std::abs (distance) <= std::abs (slope) * arrivalMargin)
                            {
                                arrived = true;
                                break;
                            }
                            // When the slope changes, as when the target moves above the level,
                            // the ramp restarts from the current value, so origin + rate x index
                            // stays continuous.
                            if (slope != rampRate)
                                beginLinearRamp (current, slope);
                            ++rampIndex;

                            // Far from the target the next samples only count
                            // on: skip those that stay clear of it by more than
                            // three steps, far beyond the ramp's rounding.
                            if (slope != 0.0 && std::abs (current) <= 4.0 && std::abs ((double) target) <= 4.0)
                            {
                                // Distance 0.5 at slope -0.001 gives clear of about 495.999998, so
                                // 495 samples are skipped. The bound of samples - 1 leaves the
                                // loop's own decrement a sample to take.
                                const auto clear = (std::abs (distance) - std::abs (slope) * arrivalMargin - 1.0e-9) / std::abs (slope) - 3.0;
                                if (clear >= 1.0)
                                {
                                    const auto skipped = (std::int64_t) std::min (clear, (double) (samples - 1));
                                    rampIndex += skipped;
                                    samples -= skipped;
                                }
                            }
                        }
                        // The run ended before the target was reached; the level is computed once
                        // from the ramp instead of on every sample.
                        if (! arrived)
                        {
                            level = (float) rampValue();
                            return;
                        }
                    }
                    else
                    {
                        auto value = level;
                        auto rate = rampRate;
                        for (; samples > 0; --samples)
                        {
                            const auto distance = (double) target - (double) value;
                            const auto slope = distance < 0.0 ? slopes.fall : slopes.rise;
                            if (std::abs (distance) <= std::abs (slope) * arrivalMargin)
                            {
                                arrived = true;
                                break;
                            }
                            rate = slope;
                            value += (float) slope;
                        }
                        level = value;
                        rampRate = rate;
                        if (! arrived)
                            return;
                    }
                    // The arrival sample snaps to the target and counts as one of the samples
                    // advanced.
                    finishDecay();
                    --samples;
                    continue;
                }
                break;
            case release:
                // A release has no shortcut, so it goes through next() one sample at a time.
                break;
        }
        next();
        --samples;
    }
}

void ModEnvelope::stepAttack() noexcept
{
    // The final attack sample, whatever its shape, sets the level to exactly 1 in finishAttack.
    if (samplesLeft < 2)
    {
        finishAttack();
        return;
    }
    --samplesLeft;

    if (curved)
    {
        curveRunning *= curveFactor;
        const auto r = curveRunning, m = curveTotal;
        // Both shapes run from 0 at r = 1 to 1 at r = m. With k = -6 at half the length, r = e^-3,
        // and the plain shape is about 0.953 while the mirrored one is about 0.047, so the plain
        // curve rises early and the mirrored one rises late.
        const auto shape = mirrored ? (1.0 - r) * m / (r * (1.0 - m)) : (1.0 - r) / (1.0 - m);
        level = (float) (curveStart + (1.0 - curveStart) * shape);
        return;
    }

    ++rampIndex;
    level = settings.precise ? (float) rampValue() : level + (float) rampRate;
}

void ModEnvelope::finishAttack() noexcept
{
    level = 1.0f;
    // AHDSR and Trapezoid go to hold, ASR goes straight to sustain, and the other modes enter a
    // decay from 1.
    switch (settings.mode)
    {
        case envelope::modeAHDSR:
        case envelope::modeTrapezoid:
            stage = hold;
            // A hold that rounds to 0 gives countdown 0, so the decay starts on the next sample.
            countdown = countFor (sampleRate, settings.hold);
            break;
        case envelope::modeASR:
            stage = sustain;
            break;
        default:
            startCurve (decay, 1.0f);
            break;
    }
}

void ModEnvelope::stepDecay() noexcept
{
    const auto target = decayTarget();

    if (curved)
    {
        if (samplesLeft > 1)
        {
            --samplesLeft;
            curveRunning *= curveFactor;
            const auto m = curveTotal;
            // The target is read every sample, so the curve runs from curveStart at r = 1 to
            // whatever target holds at r = m; a sustain moved mid-decay bends the rest of the
            // curve.
            level = (float) (target + ((double) curveStart - target) * (curveRunning - m) / (1.0 - m));
            return;
        }
        finishDecay();
        return;
    }

    // Linear, toward the target of the moment.
    const auto current = settings.precise ? rampValue() : (double) level;
    const auto distance = (double) target - current;
    const auto& slopes = decayRates (target);
    const auto rate = distance < 0.0 ? slopes.fall : slopes.rise;

    // Within one step of the target, plus the margin, the decay ends and snaps to the target
    // instead of overshooting. A one-second decay at 48000 Hz toward sustain 0.5 falls 0.5/48000
    // per sample.
    if (std::abs (distance) <= std::abs (rate) * arrivalMargin)
    {
        finishDecay();
        return;
    }

    if (settings.precise)
    {
        if (rate != rampRate)
            beginLinearRamp (current, rate);
        ++rampIndex;
        level = (float) rampValue();
    }
    else
    {
        rampRate = rate;
        level += (float) rate;
    }
}

void ModEnvelope::finishDecay() noexcept
{
    level = decayTarget();
    curved = false;
    switch (settings.mode)
    {
        case envelope::modeAD:
            stage = idle;
            break;
        case envelope::modeTrapezoid:
            // A looping Trapezoid goes on to off only while its gate is open or it runs free;
            // after noteOff closes the gate, it ends idle.
            if ((gate || settings.free) && settings.loop)
            {
                stage = off;
                countdown = countFor (sampleRate, settings.off);
            }
            else
            {
                stage = idle;
            }
            break;
        default:
            stage = sustain;
            break;
    }
}

void ModEnvelope::stepRelease() noexcept
{
    --samplesLeft;
    if (curved)
    {
        curveRunning *= curveFactor;
        const auto m = curveTotal;
        // The last sample forces 0, so rounding in the curve leaves no residue above 0.
        level = samplesLeft <= 0 ? 0.0f : (float) (curveStart * (curveRunning - m) / (1.0 - m));
    }
    else
    {
        ++rampIndex;
        level = settings.precise ? (float) rampValue() : level - releaseStep;
        if (samplesLeft <= 0)
            level = 0.0f;
    }

    // Reaching 0 by either path ends the envelope.
    if (level <= 0.0f)
    {
        level = 0.0f;
        stage = idle;
        curved = false;
    }
}

void ModEnvelope::noteOff() noexcept
{
    gate = false;
    // An AD runs to its end regardless of release, and an idle envelope has nothing to release.
    if (settings.mode == envelope::modeAD || stage == idle)
        return;

    if (settings.mode == envelope::modeTrapezoid)
    {
        // A free Trapezoid keeps looping with its gate closed, because finishDecay also accepts
        // settings.free.
        if (settings.free)
            return;
        if (stage == off || level <= 0.0f)
        {
            setIdle();
            return;
        }

        // Fall from where it stands at the loop's own slope.
        const auto length = std::max<std::int64_t> (std::llround ((double) level * (double) countFor (sampleRate, settings.decay)), 1);
        if (settings.curve != 0.0f)
        {
            beginCurve (decay, level, fallCurveScale * std::abs (settings.curve), length, false);
        }
        else
        {
            stage = decay;
            curved = false;
            // With the gate closed, finishDecay then sends the envelope idle instead of to off.
            beginLinearRamp (level, 0.0);
        }
        return;
    }

    startCurve (release, level);
}

void ModEnvelope::placeInLoop (std::int64_t samplesIntoLoop) noexcept
{
    if (samplesIntoLoop <= 0)
        return;

    const auto attackLength = samplesFor (settings.attack);
    const auto holdLength = samplesFor (settings.hold);
    const auto decayLength = samplesFor (settings.decay);
    auto position = samplesIntoLoop;

    if (position < attackLength)
    {
        // Fresh from level 0, the attack's samplesLeft equals the attack length for both shapes,
        // so subtracting the position leaves the samples still to come.
        samplesLeft -= position;
        if (curved)
        {
            // e^(k p / n) equals p multiplications by q = e^(k/n), which gives the curve's phase
            // without stepping.
            curveRunning = std::exp (curveExponent * (double) position / (double) curveLength);
            const auto r = curveRunning, m = curveTotal;
            const auto shape = mirrored ? (1.0 - r) * m / (r * (1.0 - m)) : (1.0 - r) / (1.0 - m);
            level = (float) (curveStart + (1.0 - curveStart) * shape);
        }
        else
        {
            rampIndex = position;
            level = settings.precise ? (float) rampValue() : (float) ((double) position * rampRate);
        }
        return;
    }
    position -= attackLength;

    level = 1.0f;
    if (position < holdLength)
    {
        stage = hold;
        // Hold and off count with countFor, as finishAttack and finishDecay do, so a hold of 0 s
        // at position 0 gives countdown 0, and the decay starts on the next sample.
        countdown = countFor (sampleRate, settings.hold) - position;
        return;
    }
    position -= holdLength;

    // With attack 100, hold 50, decay 200 and off 150 samples, a position of 180 passes the attack
    // (80 left) and the hold (30 left). It lands 30 samples into the decay, where a linear decay
    // stands at 1 - 30/200 = 0.85.
    if (position < decayLength)
    {
        startCurve (decay, 1.0f);
        if (position == 0)
            return;
        if (curved)
        {
            samplesLeft -= position;
            curveRunning = std::exp (curveExponent * (double) position / (double) curveLength);
            level = (float) ((curveRunning - curveTotal) / (1.0 - curveTotal));
        }
        else
        {
            // A slope of -1/decayLength is the fall that decayRates gives a Trapezoid, whose
            // target is 0, so stepDecay continues this ramp without restarting it.
            beginLinearRamp (1.0, -1.0 / (double) decayLength);
            rampIndex = position;
            level = (float) rampValue();
        }
        return;
    }
    position -= decayLength;

    level = 0.0f;
    curved = false;
    stage = off;
    // The remaining off count is measured from the same countFor value that finishDecay would set.
    countdown = countFor (sampleRate, settings.off) - position;
}
} // namespace qv

/*
 * Turns the delay's parameters and modulation into a plain delay::Settings and hands it, with the
 * audio, to the core that makes the sound. Parameters are read once per block, not per sample. A
 * unit that is asleep and switched off skips building settings and only lets the core sleep
 * through the block.
 */
#include "fx/units/Delay.h"

#include "fx/parts/Divisions.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
namespace
{
/** A parameter's value, or its default when the value is not a finite number. */
float finiteValue (const Parameters& p, int index, float fallback) noexcept
{
    const float v = p.value (index);
    if (std::isfinite (v))
        return v;
    // A default that is itself not finite, or is zero, gives way to the caller's fallback. For
    // example, a left time that is not a number, with a default of 0, plays as 375 ms.
    const float d = p.defaults[(size_t) index];
    return std::isfinite (d) && d != 0.0f ? d : fallback;
}

/** 10^(dB / 20), or 0 when dB is not above -100. */
float gainOf (double decibels) noexcept
{
    // Tilt splits its decibels evenly between the two bands. At 12 dB, the low gain is 10^(-6/20)
    // ≈ 0.50 and the high gain is ≈ 2.0.
    return decibels > -100.0 ? (float) std::pow (10.0, decibels / 20.0) : 0.0f;
}
} // namespace

void Delay::prepare (const Preparation& preparation)
{
    sound.prepare (preparation.sampleRate, preparation.splitterSize);
}

void Delay::reset() noexcept
{
    sound.clear();
}

void Delay::requestResync() noexcept
{
    sound.requestResync();
}

delay::Settings Delay::settingsFor (const Parameters& p, const Modulation& m, double tempo) noexcept
{
    delay::Settings s;
    s.on = p.isOn (param::dlOn);
    s.freeze = p.isOn (param::dlFreeze);
    s.feedback = std::clamp (p.value (param::dlFeedback) + m[mod::dlFeedback], 0.0f, 1.0f);
    s.mix = std::clamp (p.value (param::dlMix) + m[mod::dlMix], 0.0f, 1.0f);
    s.prism = std::clamp (p.value (param::dlPrism) + m[mod::dlPrism], -1.0f, 1.0f);
    s.transform = (delay::Transform) std::clamp (p.choice (param::dlTransform), 0, 4);

    // One modulation value scales all three transform amounts. At -1 the pitch ratio is 1, the
    // shift is 0 Hz, and both tilt gains are 1.
    const double amount = 1.0 + m[mod::dlTransform];
    s.pitchRatio = (float) std::exp2 (amount * p.value (param::dlPitch) / 12.0);
    s.shiftHz = amount * p.value (param::dlShift);
    const double tilt = amount * p.value (param::dlTilt);
    s.tiltLowGain = gainOf (-tilt / 2.0);
    s.tiltHighGain = gainOf (tilt / 2.0);

    // Divisions are measured against 120 BPM when the host gives no usable tempo.
    if (! std::isfinite (tempo))
        tempo = 120.0;
    const bool synced = p.isOn (param::dlSync);
    const int divisions[] { param::dlDivL, param::dlDivR };
    const int times[] { param::dlTimeL, param::dlTimeR };
    const float fallbackDivisions[] { 6.0f, 8.0f }, fallbackTimes[] { 375.0f, 500.0f };
    // A synced side takes its division index by truncating the parameter's float value. Free times
    // are milliseconds, so 375 becomes 0.375 s.
    for (size_t ch = 0; ch < 2; ++ch)
        s.seconds[ch] = synced ? secondsOfDivision ((int) finiteValue (p, divisions[ch], fallbackDivisions[ch]), tempo)
                               : finiteValue (p, times[ch], fallbackTimes[ch]) * 0.001;
    return s;
}

void Delay::process (float* left, float* right, int count, const Context& context,
                     const Parameters& parameters, const Modulation& modulation) noexcept
{
    // Only an off unit that has already faded to sleep takes this path; one still fading out runs
    // on in full.
    if (sound.isAsleep() && ! parameters.isOn (param::dlOn))
    {
        sound.sleepThrough();
        return;
    }
    const auto settings = settingsFor (parameters, modulation, context.tempo);
    sound.process (left, right, count, settings, context);
}
} // namespace qv::fx

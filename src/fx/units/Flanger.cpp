/*
 * Flanges each channel sample by sample: the input goes into a dry line (the look-ahead delay
 * outside LIVE) and a wet line, a swept tap is read from the wet line, and the input plus
 * soft-clipped feedback is written back. process gathers one run's settings into a Run and splits
 * the count into stretches that ModeFade either holds steady or crossfades between modes. Each
 * stretch goes to that mode's instantiation of run. The lines, the LFO and the smoothers carry
 * their state across calls. Once the unit is off and its mix rests at 0, runIdle moves that state
 * a block at a time instead.
 */
#include "fx/units/Flanger.h"

#include "dsp/Primitives.h"
#include "fx/parts/Divisions.h"
#include "fx/parts/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
namespace
{

// The mix smoother only creeps toward 0; below this the faded wet path is
// inaudible (-100 dB), so it stops there.
constexpr float silentMix = 1.0e-5f;

/** Classic's tap, given the sine of its channel's LFO phase. */
float classicTap (const DelayLine& line, double sampleRate, double sine, float d, float notePeriod, float keyTrack, int extra) noexcept
{
    // Maps the sine from -1..1 to 0..1, so the sweep never goes below its floor.
    const double q = 0.5 + 0.5 * sine;
    // Spans 0.1 ms up to 0.1 ms plus 6 ms of depth; at 48 kHz with d = 1 that is 4.8 to 292.8
    // samples.
    double base = sampleRate * (0.0001 + d * 0.006 * q);
    if (keyTrack > 0.0f && notePeriod > 0.0f)
        base += keyTrack * (notePeriod * (1.0 + d * q) - base);
    // Offset by extra so the sweep sits behind the dry path's delay; clamped so the read offset
    // never goes negative.
    return line.read (std::max (base + extra - 1.0, 0.0));
}
} // namespace

// One run's settings, read once per process call and shared by every stretch and mode within it.
struct Flanger::Run
{
    bool on;
    double rate, quarters;
    bool synced;
    float feedback, mixTarget, depthTarget, keyTrack;
};

void Flanger::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    lookAhead = Preparation::flangerLatencyFor (sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        dryLines[c].prepare (lookAhead + 8);
        // Every tap of every mode reads this wet line's 80 ms of history.
        wetLines[c].prepare ((int) (0.08 * sampleRate) + 4);
    }
    depth.prepare (sampleRate, 0.02);
    mix.prepare (sampleRate, 0.02);
    period.prepare (sampleRate, 0.05);
    modeFade.prepare (sampleRate);
    // Leaves both lines clear and the smoothers unstarted after sizing.
    reset();
}

void Flanger::clearLines() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        dryLines[c].clear();
        wetLines[c].clear();
    }
}

void Flanger::reset() noexcept
{
    clearLines();
    depth.reset();
    mix.reset();
    period.reset();
    modeFade.reset();
}

void Flanger::setLive (bool live) noexcept
{
    liveMode = live;
    // The dry delay switches between L and 0, so the old line contents would come out at the wrong
    // offset.
    clearLines();
}

template <int mode>
float Flanger::tap (const DelayLine& line, double phase, float d, float notePeriod, float keyTrack, int extra) const noexcept
{
    if constexpr (mode == classic)
    {
        return classicTap (line, sampleRate, std::sin (dsp::twoPi * phase), d, notePeriod, keyTrack, extra);
    }
    else if constexpr (mode == throughZero)
    {
        // The wet delay swings by up to d·L either side of L; with L = 120 and d = 0.5 the read
        // runs from 59 to 179, so at full depth it crosses the dry path's delay.
        const double base = std::sin (dsp::twoPi * phase) * d * extra;
        return line.read (std::max (base + extra - 1.0, 0.0));
    }
    else
    {
        // The 0.05 floor keeps the barberpole moving at zero depth; at 48 kHz with d = 1 the sweep
        // starts at 480 samples.
        const double sweep = sampleRate * 0.01 * std::max (d, 0.05f);
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            // Three taps a third of a cycle apart, each wrapped into 0..1.
            double p = phase + k / 3.0;
            p -= std::floor (p);
            const double q = mode == barberpoleUp ? p : 1.0 - p;
            // The delay falls from sweep to sweep/256 over a cycle, eight octaves: 480 down to
            // 1.875 samples. Up runs q with the phase, Down against it.
            const double delay = std::max (sweep * std::exp2 (-8.0 * q) + extra - 1.0, 0.0);
            // sin² is zero where p wraps, so each tap's jump back to the top of the sweep is
            // silent.
            const double window = std::sin (0.5 * dsp::twoPi * p);
            sum += line.read (delay) * (float) (window * window);
        }
        // Three sin² windows a third of a cycle apart always sum to 1.5, so this restores unity
        // gain.
        return sum * (1.0f / 1.5f);
    }
}

bool Flanger::idle (const Run& s) const noexcept
{
    // Requires a started mix at exactly 0, which run's snap below silentMix produces while off.
    return ! s.on && mix.isStarted() && mix.current() == 0.0f;
}

void Flanger::runIdle (float* left, float* right, int from, int count, const Context& context, const Run& s) noexcept
{
    // What the sample loop does when the wet path rests: the depth and the
    // note period glide on, both lines take the input, the output is the dry
    // delay. The same values, a block at a time.
    depth.advance (s.depthTarget, count);
    // The note period glides even while idle, so switching on finds it where the sample loop would
    // have left it.
    if (s.keyTrack > 0.0f)
    {
        for (int i = from; i < from + count; ++i)
        {
            const float f = context.newestNoteAt (i);
            period.next (f > 0.0f ? (float) (sampleRate / f) : 0.0f);
        }
    }
    else
    {
        period.reset();
    }

    const int extra = liveMode ? 0 : lookAhead;
    // Capped below the dry line's mask so the at() reads stay inside the ring.
    const int dryDelay = std::min (extra, dryLines[0].getMask() - 4);
    float* channels[2] = { left + from, right + from };
    std::array<float, 256> input;
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        for (int done = 0; done < count;)
        {
            const int n = std::min (count - done, (int) input.size());
            std::copy (x + done, x + done + n, input.begin());
            if (extra >= 1)
                for (int i = 0; i < n; ++i)
                    x[done + i] = i >= dryDelay ? input[(size_t) (i - dryDelay)] : dryLines[c].at (dryDelay - i - 1);
            // Both lines take the plain input, matching what the sample loop writes when the wet
            // path is silent.
            dryLines[c].write (input.data(), n);
            wetLines[c].write (input.data(), n);
            done += n;
        }
    }
}

template <int mode>
void Flanger::run (float* left, float* right, int from, int count, const Context& context, const Run& s,
                   const float* gains) noexcept
{
    if (idle (s))
    {
        runIdle (left, right, from, count, context, s);
        return;
    }

    const int extra = liveMode ? 0 : lookAhead;
    const int dryDelay = std::min (extra, dryLines[0].getMask() - 4);
    float* channels[2] = { left, right };

    for (int i = from; i < from + count; ++i)
    {
        const float d = depth.next (s.depthTarget);
        float w = mix.next (s.mixTarget);
        // Off and below -100 dB, the mix snaps to 0 so idle() holds from the next call on.
        if (! s.on && w < silentMix)
        {
            mix.reset();
            w = mix.next (0.0f); // rests at exactly 0, still started, so switching on glides
        }

        float notePeriod = 0.0f;
        if (s.keyTrack > 0.0f)
        {
            const float f = context.newestNoteAt (i);
            notePeriod = period.next (f > 0.0f ? (float) (sampleRate / f) : 0.0f);
        }
        else
        {
            period.reset();
        }

        // The wet path keeps running while the mix fades out after switching off; the LFO advances
        // only on wet samples.
        const bool wet = w > 0.0f || s.on;
        double phase = 0.0;
        double sines[2] = { 0.0, 0.0 };
        if (wet)
        {
            lfo.next (s.rate, s.synced, s.quarters, context, i);
            phase = lfo.wrap();
            if constexpr (mode == classic)
            {
                // The right channel runs a quarter cycle ahead: its sine is the
                // left's cosine, both from one call.
                const double angle = dsp::twoPi * phase;
                sines[0] = std::sin (angle);
                sines[1] = std::cos (angle);
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            const float x = channels[c][i];
            dryLines[c].push (x);
            // The output starts as the dry signal, L late or undelayed in LIVE, and the wet tap is
            // added to it.
            float out = extra < 1 ? x : dryLines[c].at (dryDelay);
            float written = x;
            if (wet)
            {
                float wetTap, feedbackTap;
                if constexpr (mode == classic)
                {
                    wetTap = classicTap (wetLines[c], sampleRate, sines[c], d, notePeriod, s.keyTrack, extra);
                    // In LIVE the loop still runs L behind, so its comb keeps its pitch.
                    feedbackTap = extra == lookAhead ? wetTap : classicTap (wetLines[c], sampleRate, sines[c], d, notePeriod, s.keyTrack, lookAhead);
                }
                else
                {
                    double p = phase + 0.25 * c;
                    p -= std::floor (p);
                    wetTap = tap<mode> (wetLines[c], p, d, notePeriod, s.keyTrack, extra);
                    feedbackTap = (extra == lookAhead || mode == throughZero)
                                      ? wetTap
                                      : tap<mode> (wetLines[c], p, d, notePeriod, s.keyTrack, lookAhead);
                }
                // ModeFade gains, 1 when steady, scale both the feedback and the wet output, so
                // both fade under the old mode and back in under the new one.
                const float g = gains != nullptr ? gains[i - from] : 1.0f;
                // The soft clip bounds what enters the loop, even at ±0.95 feedback.
                written = softClip (x + g * s.feedback * feedbackTap);
                out += g * w * wetTap;
            }
            wetLines[c].push (written);
            channels[c][i] = out;
        }
    }
}

void Flanger::process (float* left, float* right, int count, const Context& context,
                       const Parameters& parameters, const Modulation& modulation) noexcept
{
    Run s;
    s.on = parameters.isOn (param::flOn);
    // Rate modulation is in octaves times four: 0.25 doubles the rate and -0.25 halves it.
    s.rate = parameters.value (param::flRate) * std::exp2 (4.0 * modulation[mod::flRate]);
    s.synced = parameters.isOn (param::flSync);
    s.quarters = quartersOfDivision (parameters.choice (param::flDivision));
    s.feedback = std::clamp (parameters.value (param::flFeedback) + modulation[mod::flFeedback], -0.95f, 0.95f);
    // Off sets the mix target to 0, so the wet path fades out through the mix smoother instead of
    // stopping.
    s.mixTarget = s.on ? std::clamp (parameters.value (param::flMix) + modulation[mod::flMix], 0.0f, 1.0f) : 0.0f;
    s.depthTarget = std::clamp (parameters.value (param::flDepth) + modulation[mod::flDepth], 0.0f, 1.0f);
    s.keyTrack = parameters.value (param::flKeyTrack);

    int wanted = std::clamp (parameters.choice (param::flMode), 0, 3);
    // LIVE has no dry delay for the wet path to sweep through, so Through-zero plays as Classic.
    if (liveMode && wanted == throughZero)
        wanted = classic;
    for (int done = 0; done < count;)
    {
        int n = count - done;
        const float* gains = nullptr;
        // A steady mode runs the whole rest as one stretch. Otherwise plan fills up to 256 gains
        // and returns how many samples this stretch covers.
        if (modeFade.steady (wanted))
            modeFade.take (wanted);
        else
        {
            n = modeFade.plan (wanted, modeGains.data(), std::min (n, (int) modeGains.size()));
            gains = modeGains.data();
        }
        // The mode heard, which during a fade-out is still the old one.
        switch (modeFade.mode())
        {
            case classic:      run<classic> (left, right, done, n, context, s, gains); break;
            case throughZero:  run<throughZero> (left, right, done, n, context, s, gains); break;
            case barberpoleUp: run<barberpoleUp> (left, right, done, n, context, s, gains); break;
            default:           run<barberpoleDown> (left, right, done, n, context, s, gains); break;
        }
        done += n;
    }
}
} // namespace qv::fx

/*
 * Makes a stereo feedback delay from two independent channels. Each channel has a ring of up to 4
 * s, the prism, and one transform inside the loop. process gates on the switch fade and clears the
 * lines on waking. It starts a newly chosen transform clean and turns each side's time into
 * samples. Then, in chunks, it fills the per-sample fade and input gains that both channels share
 * and calls run, compiled once per transform. run reads the tap, crossfading when the time has
 * moved, passes the tap through the prism and the transform, and writes the soft-clipped input
 * plus feedback back into the ring. It adds the wet signal to the dry.
 */
#include "fx/units/DelayCore.h"

#include "fx/parts/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace qv::fx::delay
{
void Core::prepare (double fs, int splitterSize)
{
    sampleRate = fs;
    for (auto& c : channels)
    {
        // The ring holds 4 s of samples plus a small margin, because delaySamples never asks for
        // more than 4 s.
        c.main.prepare ((int) (4.0 * fs) + 68);
        c.prism.prepare (fs, splitterSize);
        c.shifter.prepare (fs, 0.05, 0.01);
        c.reverse.prepare (fs);
        c.tilt.prepare (fs);
        c.feedback.prepare (fs, 0.02);
        c.mix.prepare (fs, 0.02);
        c.spread.prepare (fs, 0.05);
    }
    fade.prepare (fs);
    // 20 ms; at 48 kHz this is 960 samples, so the input ramp climbs by 1/960 per sample.
    crossfadeLength = std::max (1, (int) std::lround (0.02 * fs));
    inputStep = 1.0f / (float) crossfadeLength;
    // Set before the clear below, so the first start after preparation records at full input.
    streamRunning = false;
    clear();
}

void Core::clear() noexcept
{
    for (auto& c : channels)
    {
        c.main.clear();
        c.prism.clear();
        c.shifter.reset();
        c.hilbert.reset();
        c.reverse.clear();
        c.tilt.clear();
        c.feedback.reset();
        c.mix.reset();
        c.spread.reset();
        // A negative delay tells moveTime to take the first time directly, with no crossfade.
        c.delay = -1.0;
        c.crossfadeLeft = 0;
    }
    // A start with the stream, right after preparation, has nothing playing
    // before it; any later one starts recording in the middle of the sound.
    inputRamp = streamRunning ? 0.0f : 1.0f;
}

void Core::requestResync() noexcept
{
    for (auto& c : channels)
        c.shiftPhase.requestResync();
}

double Core::loopLatency (Transform transform) const noexcept
{
    // Both channels are prepared alike, so channel 0's latencies stand for both.
    const double splitter = channels[0].prism.latency();
    if (transform != Transform::pitch)
        return splitter;
    // The shifter's read point hovers around the middle of its window.
    return splitter + channels[0].shifter.getWindow() / 2.0 + 2.0;
}

double Core::delaySamples (double seconds, Transform transform) const noexcept
{
    const double k = loopLatency (transform);
    double d = seconds * sampleRate;
    // For example, at 48 kHz with a loop latency of 100 samples, a 1 ms time (48 samples) is
    // raised to 102 samples. Anything above 4 s is held at 192000.
    if (d < k + 2.0)
        d = k + 2.0;
    if (d > 4.0 * sampleRate)
        d = 4.0 * sampleRate;
    return d;
}

void Core::moveTime (Channel& c, double delay) noexcept
{
    if (c.delay < 0.0)
        c.delay = delay;
    else if (delay != c.delay && c.crossfadeLeft == 0)
    {
        c.previous = c.delay;
        c.delay = delay;
        c.crossfadeLeft = crossfadeLength;
    }
}

template <Transform transform>
void Core::run (Channel& c, float* samples, int n, const Settings& s, const Context& context) noexcept
{
    // The tap is read early by the loop's latency plus one sample, so that the tap together with
    // what the prism and transform add comes to c.delay.
    const double latency = loopLatency (transform) + 1.0;
    const double tap = c.delay - latency;
    const double fromTap = c.previous - latency;
    const float fadeStep = 1.0f / (float) crossfadeLength;
    // In freeze, the input gains are zero and the feedback is 1, so the loop recirculates what it
    // holds; softClip keeps the level bounded.
    const float feedbackTarget = s.freeze ? 1.0f : s.feedback;
    const float spreadTarget = s.freeze ? 0.0f : s.prism;
    for (int i = 0; i < n; ++i)
    {
        const float feedback = c.feedback.next (feedbackTarget);
        const float mix = c.mix.next (s.mix);
        const float spread = c.spread.next (spreadTarget);

        float tapped = c.main.read (tap);
        if (c.crossfadeLeft > 0)
        {
            // The weight on the old tap falls from 1 at the first step to 1/crossfadeLength at the
            // last.
            const float away = (float) c.crossfadeLeft-- * fadeStep;
            tapped += away * (c.main.read (fromTap) - tapped);
        }
        float r = c.prism.process (tapped, spread);
        // The reverse buffer is kept fed under the other transforms, so it holds recent repeats
        // when reverse is chosen.
        if constexpr (transform != Transform::reverse)
            c.reverse.feed (r);
        if constexpr (transform == Transform::pitch)
            r = c.shifter.process (r, s.pitchRatio);
        else if constexpr (transform == Transform::shift)
        {
            const auto analytic = c.hilbert.process (r);
            c.shiftPhase.next (s.shiftHz, false, 1.0, context, i);
            const double angle = 2.0 * M_PI * c.shiftPhase.wrap();
            r = (float) (analytic.i * std::cos (angle) + analytic.q * std::sin (angle));
        }
        else if constexpr (transform == Transform::reverse)
            r = c.reverse.process (r, c.delay);
        else if constexpr (transform == Transform::tilt)
            r = c.tilt.process (r, s.tiltLowGain, s.tiltHighGain);

        const float x = samples[i];
        // Both gain arrays are indexed by position within the chunk, so n here never exceeds
        // chunk.
        c.main.push (softClip (inputGains[(size_t) i] * x + feedback * r));
        samples[i] = x + mix * fadeGains[(size_t) i] * r;
    }
}

void Core::process (float* left, float* right, int n, const Settings& s, const Context& context) noexcept
{
    if (n <= 0)
        return;
    if (! fade.begin (s.on))
    {
        sleepThrough();
        return;
    }
    // Waking after sleep clears the lines. Because the stream has already run, the clear also
    // restarts the input ramp from 0.
    if (fade.wokeUp())
        clear();
    streamRunning = true;

    // Freeze plays with no transform, whatever transform is chosen.
    const auto transform = s.freeze ? Transform::none : s.transform;
    if (transform != lastTransform)
    {
        // A transform taken up again starts clean rather than replaying
        // whatever it held when it was last used.
        for (auto& c : channels)
        {
            if (transform == Transform::pitch)
                c.shifter.reset();
            else if (transform == Transform::shift)
                c.hilbert.reset();
            else if (transform == Transform::tilt)
                c.tilt.clear();
        }
        lastTransform = transform;
    }
    std::array<double, 2> delays { delaySamples (s.seconds[0], transform), delaySamples (s.seconds[1], transform) };
    if (s.freeze)
        for (auto& d : delays)
            d = std::round (d); // K is whole in freeze (no transform), so the tap is too
    std::array<float*, 2> samples { left, right };

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        for (int i = 0; i < count; ++i)
        {
            fadeGains[(size_t) i] = fade.next();
            // After a mid-stream clear, the input fades in over crossfadeLength samples, so
            // recording never starts with a step.
            inputRamp = std::min (1.0f, inputRamp + inputStep);
            inputGains[(size_t) i] = s.freeze ? 0.0f : inputRamp;
        }
        // Each chunk sees the context moved on to its first sample, so the shift phase follows the
        // host's timeline.
        auto part = context;
        part.chainTime += start;
        part.offset += start;
        part.hostSamplePosition += start;
        if (part.beatPositions != nullptr)
            part.beatPositions += start;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& c = channels[ch];
            moveTime (c, delays[ch]);
            float* x = samples[ch] + start;
            switch (transform)
            {
                case Transform::none:    run<Transform::none> (c, x, count, s, part); break;
                case Transform::pitch:   run<Transform::pitch> (c, x, count, s, part); break;
                case Transform::shift:   run<Transform::shift> (c, x, count, s, part); break;
                case Transform::reverse: run<Transform::reverse> (c, x, count, s, part); break;
                case Transform::tilt:    run<Transform::tilt> (c, x, count, s, part); break;
            }
        }
    }
    // Called after both channels have run, once per block.
    fade.end();
}
} // namespace qv::fx::delay

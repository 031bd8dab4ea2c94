#pragma once

#include "fx/Context.h"
#include "fx/parts/DelayLine.h"
#include "fx/parts/HilbertPair.h"
#include "fx/parts/LfoPhase.h"
#include "fx/parts/PitchShifter.h"
#include "fx/parts/Smoother.h"
#include "fx/units/DelayPrism.h"
#include "fx/units/DelayTransforms.h"
#include "fx/units/WetFade.h"

#include <array>

namespace qv::fx::delay
{
enum class Transform
{
    none,
    pitch,
    shift,
    reverse,
    tilt
};

/** The delay's settings for one run, in plain units, already clamped. */
struct Settings
{
    bool on = true;
    bool freeze = false;
    std::array<double, 2> seconds { 0.375, 0.5 }; // left, right; finite
    float feedback = 0.4f;                        // 0..1
    float mix = 0.3f;                             // 0..1
    float prism = 0.0f;                           // -1..1
    Transform transform = Transform::none;
    float pitchRatio = 1.0f;
    double shiftHz = 0.0;
    float tiltLowGain = 1.0f;
    float tiltHighGain = 1.0f;
};

/** The delay's signal path, per channel: the main line read D samples
    after the write, less everything else in the loop (K: the prism's
    splitter and, for Pitch, the shifter's mean delay), the prism, the
    transform, and the soft-clipped write back. Freeze forces the feedback
    to 1, drops the transform and the prism and stops new input, so the loop
    repeats what it holds unchanged; the dry signal always passes. Frozen,
    the line is read at a whole number of samples: a fractional read
    interpolates, and hundreds of passes through the curve would wear the
    highs away.

    A new delay time crossfades from the old tap to the new one over 20 ms
    rather than jumping (a jump is a step in every repeat, and under sync
    every tempo change would click); a crossfade keeps the repeats in tune
    where a tape-like glide would bend them. A later time waits for the
    running crossfade to finish. Switched on from sleep while the stream
    runs (the first time after preparation as much as any later one), the
    loop's input ramps in over 20 ms, so the first repeat does not start with
    the step the input had when the lines began to record; only a delay on
    from the stream's first sample takes its input whole. */
class Core
{
public:
    void prepare (double sampleRate, int splitterSize);
    void clear() noexcept;
    void requestResync() noexcept;

    /** A run that the delay sleeps through without being called: the stream
        moves on, so the next switch-on starts in the middle of the sound. */
    void sleepThrough() noexcept { streamRunning = true; }

    /** Adds the repeats of n samples to left and right. The context gives
        the shift oscillator the host's timeline. */
    void process (float* left, float* right, int n, const Settings&, const Context&) noexcept;

    /** The loop's own latency for a transform, K: the repeat's time is never below K + 2. */
    double loopLatency (Transform transform) const noexcept;

    /** The delay in samples a channel plays for a time in seconds. */
    double delaySamples (double seconds, Transform transform) const noexcept;

    bool isAsleep() const noexcept { return fade.isAsleep(); }

private:
    struct Channel
    {
        DelayLine main;
        Prism prism;
        PitchShifter shifter;
        HilbertPair hilbert;
        LfoPhase shiftPhase;
        ReverseGrains reverse;
        Tilt tilt;
        Smoother feedback, mix, spread;
        double delay = -1.0;    // the time heard, samples; -1 before the first run
        double previous = 0.0;  // the time being crossfaded from
        int crossfadeLeft = 0;  // samples of the crossfade still to go
    };

    /** Takes the channel's time for this chunk: at once on first use, else
        by a crossfade once the running one has finished. */
    void moveTime (Channel&, double delay) noexcept;

    template <Transform transform>
    void run (Channel&, float* samples, int n, const Settings&, const Context&) noexcept;

    double sampleRate = 48000.0;
    std::array<Channel, 2> channels;
    Transform lastTransform = Transform::none;
    WetFade fade;
    int crossfadeLength = 960;
    float inputRamp = 1.0f, inputStep = 1.0f / 960.0f;
    bool streamRunning = false; // a run has passed since preparation, asleep or not
    static constexpr int chunk = 256;
    std::array<float, chunk> fadeGains {}, inputGains {};
};
} // namespace qv::fx::delay

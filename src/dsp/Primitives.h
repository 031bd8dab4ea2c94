#pragma once

#include <cmath>
#include <cstdint>

/*  The few numbers and small pieces of arithmetic the voices and the effects
    share: the control tick, the one-pole smoothing coefficient, the noise
    generator, the equal-power pan law and the Butterworth high-pass. Each is written once here so that
    two units which should agree (a voice and the string it drives, a
    smoother and its settled value) cannot drift apart. */
namespace qv::dsp
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Samples between two redesigns of the slowly moving parts of a voice (the
    string loop, the envelope settings, the smoothed controllers). */
constexpr int controlTick = 16;

/** The pole exp(-samples / (seconds x sampleRate)) of a one-pole that covers
    1 - 1/e of a step in the given time, advanced by that many samples. */
inline double onePolePole (double seconds, double sampleRate, double samples = 1.0) noexcept
{
    return std::exp (-samples / (seconds * sampleRate));
}

/** The step coefficient 1 - pole of the same one-pole: state += (target - state) x step. */
inline double onePoleStep (double seconds, double sampleRate, double samples = 1.0) noexcept
{
    return 1.0 - onePolePole (seconds, sampleRate, samples);
}

/** One step of a 32-bit xorshift generator (never 0 from a non-zero state). */
inline std::uint32_t xorshift (std::uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

/** A generator state as a bipolar sample in [-1, 1). */
inline float bipolarNoise (std::uint32_t s) noexcept
{
    return (float) ((double) (std::int32_t) s * (1.0 / 2147483648.0));
}

/** Equal-power pan: position -1 (left) .. 1 (right) to the two gains
    cos and sin of (position + 1) pi / 4, which sum in power to 1. */
struct PanGains
{
    float left = 0.0f;
    float right = 0.0f;
};

inline PanGains equalPowerPan (float position) noexcept
{
    const float angle = (position + 1.0f) * (float) (twoPi / 8.0);
    return { std::cos (angle), std::sin (angle) };
}

/** The coefficients of a biquad, normalised by a0, in the sign convention
    y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** A second-order Butterworth high-pass (Q = 1/sqrt 2) by the bilinear
    transform, corner cornerHz at sampleRate. */
inline Biquad butterworthHighPass (double cornerHz, double sampleRate) noexcept
{
    const double w = twoPi * cornerHz / sampleRate;
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double norm = 1.0 + alpha;
    Biquad q;
    q.b0 = q.b2 = (1.0 + std::cos (w)) / 2.0 / norm;
    q.b1 = -(1.0 + std::cos (w)) / norm;
    q.a1 = -2.0 * std::cos (w) / norm;
    q.a2 = (1.0 - alpha) / norm;
    return q;
}
} // namespace qv::dsp

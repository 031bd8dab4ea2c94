#pragma once

#include <cmath>

namespace qv::fx::reverb
{
/** A second-order Butterworth section by the bilinear transform with its
    corner prewarped, so the -3 dB point lands exactly where asked at any
    sample rate. Coefficients are fixed at preparation. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static Biquad lowPass (double sampleRate, double frequency) noexcept
    {
        const double g = std::tan (M_PI * frequency / sampleRate);
        const double norm = 1.0 / (1.0 + std::sqrt (2.0) * g + g * g);
        Biquad q;
        q.b0 = (float) (g * g * norm);
        q.b1 = 2.0f * q.b0;
        q.b2 = q.b0;
        q.a1 = (float) (2.0 * (g * g - 1.0) * norm);
        q.a2 = (float) ((1.0 - std::sqrt (2.0) * g + g * g) * norm);
        return q;
    }

    static Biquad highPass (double sampleRate, double frequency) noexcept
    {
        const double g = std::tan (M_PI * frequency / sampleRate);
        const double norm = 1.0 / (1.0 + std::sqrt (2.0) * g + g * g);
        Biquad q;
        q.b0 = (float) norm;
        q.b1 = -2.0f * q.b0;
        q.b2 = q.b0;
        q.a1 = (float) (2.0 * (g * g - 1.0) * norm);
        q.a2 = (float) ((1.0 - std::sqrt (2.0) * g + g * g) * norm);
        return q;
    }
};

/** The two memories of one section (transposed direct form II). */
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    float process (const Biquad& q, float x) noexcept
    {
        const float y = q.b0 * x + s1;
        s1 = q.b1 * x - q.a1 * y + s2;
        s2 = q.b2 * x - q.a2 * y;
        return y;
    }
};
} // namespace qv::fx::reverb

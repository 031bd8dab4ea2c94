#pragma once

#include "dsp/Primitives.h"

#include <cstdint>

/*  The pluck: a short burst of white noise that the string loop rings from.

    The burst is windowed by raised-cosine fades of at most 0.25 ms at both
    ends so it never clicks; a one-pole low-pass (dark colour) or high-pass
    (bright colour) shapes its spectrum, a soft note darkens it further
    through a second low-pass, and both filters carry a gain that keeps the
    burst's loudness roughly even. A burst shorter than the string's period
    would excite less energy than a long one, so it is scaled by the square
    root of period over length (within 0.25..2). */
class BurstExciter
{
public:
    struct Shape
    {
        double sampleRate = 48000.0;
        double seconds = 0.005;      ///< the burst's length
        int lengthSamples = 4;       ///< the same rounded to samples, at least 4
        double periodSamples = 100.0; ///< the string's period at the start
        float velocity = 1.0f;
        float velocityBrightness = 0.5f; ///< how much a soft note darkens, 0..1
        float colour = 0.0f;         ///< -1 dark .. 1 bright
        std::uint32_t seed = 0x9E3779B9u;
    };

    /** Starts a new burst. */
    void start (const Shape& shape) noexcept;

    bool isSounding() const noexcept { return left > 0; }

    /** The next sample of the burst, and its window in window (both 0 once
        the burst is over). */
    inline float next (float& window) noexcept;

private:
    std::uint32_t noise = 0x9E3779B9u;
    int length = 4, left = 0, fade = 1;
    float compensation = 1.0f;
    bool colourLowPass = false, colourHighPass = false;
    float colourCoefficient = 0.0f, colourGain = 1.0f, colourInput = 0.0f, colourOutput = 0.0f;
    bool velocityLowPass = false;
    float velocityCoefficient = 0.0f, velocityGain = 1.0f, velocityMemory = 0.0f;
};

inline float BurstExciter::next (float& window) noexcept
{
    window = 0.0f;
    if (left <= 0)
        return 0.0f;

    const int elapsed = length - left;
    if (elapsed < fade)
        window = 0.5f - 0.5f * (float) std::cos (M_PI * (elapsed + 1) / (fade + 1));
    else if (left <= fade)
        window = 0.5f - 0.5f * (float) std::cos (M_PI * left / (fade + 1));
    else
        window = 1.0f;
    noise = qv::dsp::xorshift (noise);
    float x = qv::dsp::bipolarNoise (noise);
    if (colourLowPass)
    {
        colourOutput = (1.0f - colourCoefficient) * x + colourCoefficient * colourOutput;
        x = colourOutput;
    }
    else if (colourHighPass)
    {
        colourOutput = ((1.0f + colourCoefficient) / 2.0f) * (x - colourInput) + colourCoefficient * colourOutput;
        colourInput = x;
        x = colourOutput;
    }
    if (velocityLowPass)
    {
        velocityMemory = (1.0f - velocityCoefficient) * x + velocityCoefficient * velocityMemory;
        x = velocityMemory * velocityGain;
    }
    --left;
    return x * colourGain * window * compensation;
}

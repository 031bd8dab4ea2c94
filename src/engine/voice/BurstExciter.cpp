/*
 * Works out a burst's settings from its Shape, which next then reads once per sample: the loudness
 * compensation, the filter coefficients and gains, and the burst and fade lengths.
 */
#include "engine/voice/BurstExciter.h"

#include <algorithm>

using qv::dsp::twoPi;

void BurstExciter::start (const Shape& shape) noexcept
{
    const double fs = shape.sampleRate;
    // Example: a period of 100 samples and a 0.005 s burst at 48 kHz (240 samples) give
    // sqrt(100/240), about 0.65.
    compensation = (float) std::clamp (std::sqrt (shape.periodSamples / std::max (shape.seconds * fs, 1.0)), 0.25, 2.0);
    noise = shape.seed;

    const float vel = std::max (shape.velocity, 0.0f);
    const float darkening = (1.0f - std::min (vel, 1.0f)) * std::clamp (shape.velocityBrightness, 0.0f, 1.0f);
    velocityLowPass = darkening > 0.0f;
    velocityMemory = 0.0f;
    if (velocityLowPass)
    {
        // fs cancels, so the cutoff is 0.45 fs lowered by 9 x darkening octaves. The gain
        // sqrt((1+c)/(1-c)), capped at 8, makes up for the noise power the low-pass removes.
        const double c = std::exp (-twoPi * 0.45 * fs * std::exp2 (-9.0 * darkening) / fs);
        velocityCoefficient = (float) c;
        velocityGain = (float) std::min (std::sqrt ((1.0 + c) / (1.0 - c)), 8.0);
    }

    length = std::max (shape.lengthSamples, 4);
    left = length;
    // At 48 kHz, 0.25 ms is 12 samples, but a 20-sample burst gets fades of only 5 samples, a
    // quarter of its length.
    fade = std::max (std::min (length >> 2, (int) std::lround (0.00025 * fs)), 1);

    const float k = std::clamp (shape.colour, -1.0f, 1.0f);
    colourInput = colourOutput = 0.0f;
    colourLowPass = k < 0.0f;
    colourHighPass = k > 0.0f;
    if (colourLowPass)
    {
        const double c = std::exp (-twoPi * 0.45 * fs * std::exp2 (9.0 * k) / fs);
        colourCoefficient = (float) c;
        colourGain = (float) std::min (std::sqrt ((1.0 + c) / (1.0 - c)), 8.0);
    }
    else if (colourHighPass)
    {
        const double c = std::exp (-twoPi * 20.0 * std::exp2 (8.0 * k) / fs);
        colourCoefficient = (float) c;
        colourGain = (float) std::sqrt (2.0 / (1.0 + c));
    }
    else
    {
        colourGain = 1.0f;
    }
}

#pragma once

#include "fx/parts/DelayLine.h"

#include <cmath>

namespace qv::fx::delay
{
/** Reverse: each repeat plays the last D samples backwards. Two grains
    read the recent past with a read point that runs back at twice the
    clock (so it moves backwards at normal speed), half a cycle apart, each
    in a sin^2 window; the windows add up to 1, so a steady tone whose
    period divides D keeps one level. */
class ReverseGrains
{
public:
    void prepare (double sampleRate) { ring.prepare ((int) (8.8 * sampleRate) + 4); clear(); }

    void clear() noexcept
    {
        ring.clear();
        phase = 0.0;
    }

    /** Keeps the recent repeats while another transform plays, so that
        switching to Reverse plays what just sounded, never older audio. */
    void feed (float r) noexcept { ring.push (r); }

    /** One sample: r goes in, the reversed signal comes out; delay D in samples. */
    float process (float r, double delay) noexcept
    {
        ring.push (r);
        phase += 1.0 / delay;
        phase -= std::floor (phase);
        const double other = phase + 0.5 - std::floor (phase + 0.5);
        const double a = std::sin (M_PI * phase), b = std::sin (M_PI * other);
        return (float) (a * a) * ring.read (2.0 * delay * phase) + (float) (b * b) * ring.read (2.0 * delay * other);
    }

private:
    DelayLine ring;
    double phase = 0.0;
};

/** Tilt: a one-pole split at 1 kHz; lows and highs scaled in opposite
    directions by half the tilt each, so the slope between them is the
    tilt in dB. */
class Tilt
{
public:
    void prepare (double sampleRate) noexcept
    {
        coefficient = (float) (1.0 - std::exp (-2.0 * M_PI * 1000.0 / sampleRate));
        clear();
    }

    void clear() noexcept { low = 0.0f; }

    float process (float r, float lowGain, float highGain) noexcept
    {
        low += coefficient * (r - low);
        return lowGain * low + highGain * (r - low);
    }

private:
    float coefficient = 0.1f;
    float low = 0.0f;
};
} // namespace qv::fx::delay

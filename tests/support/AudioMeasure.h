#pragma once

#include "support/DecayLine.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

/** Measurements of rendered audio: the phase and level of one partial, its
    frequency from the phase advance between two windows, and its decay time
    from a straight-line fit of its level in dB. */
namespace testsupport
{
/** The partial near frequency (Hz) in x[start, start + length), through a
    Blackman-Harris window (side lobes below -92 dB, so neighbouring harmonics
    eight or more bins away do not leak in). Returns amplitude and phase. */
inline std::complex<double> demodulate (const std::vector<float>& x, double sampleRate, double frequency,
                                        int start, int length)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    for (int i = 0; i < length; ++i)
    {
        const double t = 2.0 * M_PI * i / (length - 1);
        const double win = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        const double angle = -w * (start + i);
        sum += (double) x[(size_t) (start + i)] * win * std::complex<double> (std::cos (angle), std::sin (angle));
        windowSum += win;
    }
    return 2.0 * sum / windowSum;
}

/** The frequency of the partial near nominal (Hz), from the phase it gains
    between a window at start and later windows; the window is long enough to
    hold 16 periods (and at least 1024 samples). Needs about start + 16 periods
    + half a second of audio. */
inline double measureFrequency (const std::vector<float>& x, double sampleRate, double nominal, int start)
{
    const int window = std::max (1024, (int) std::lround (16.0 * sampleRate / nominal));
    const auto phaseAt = [&] (int s, double f) { return std::arg (demodulate (x, sampleRate, f, s, window)); };

    // A short hop first: unambiguous within an eighth of the frequency.
    const int shortHop = window / 4;
    const double shortTurn = std::remainder (phaseAt (start + shortHop, nominal) - phaseAt (start, nominal), 2 * M_PI);
    const double coarse = nominal + shortTurn / (2 * M_PI) * sampleRate / shortHop;

    // Then a long hop, unwrapped around the coarse estimate.
    const int longHop = (int) x.size() - window - start;
    const double measured = std::remainder (phaseAt (start + longHop, coarse) - phaseAt (start, coarse), 2 * M_PI);
    return coarse + measured / (2 * M_PI) * sampleRate / longHop;
}

inline double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

/** The time (s) in which the partial near frequency falls 60 dB, from a
    least-squares line through its level in dB at windows of eight periods
    from start to end (samples). */
inline double measureDecaySeconds (const std::vector<float>& x, double sampleRate, double frequency, int start, int end)
{
    const int window = (int) std::lround (8.0 * sampleRate / frequency);
    const int hops = 12;
    const int hop = std::max (1, (end - window - start) / hops);
    DecayLine line;
    for (int s = start; s + window <= end; s += hop)
        line.add (s / sampleRate, 20.0 * std::log10 (std::abs (demodulate (x, sampleRate, frequency, s, window))));
    return line.secondsTo60dB();
}

/** A reproducible white noise burst. */
inline std::vector<float> noiseBurst (int length, std::uint32_t seed = 0x1234567u)
{
    std::vector<float> burst ((size_t) length);
    for (auto& s : burst)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        s = (float) ((std::int32_t) seed * (1.0 / 2147483648.0));
    }
    return burst;
}

inline float peakOf (const std::vector<float>& x, int start, int end)
{
    float peak = 0.0f;
    for (int i = start; i < end; ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    return peak;
}
} // namespace testsupport

#pragma once

#include "JuceIncludes.h"
#include "support/DecayLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** Measurements for the time-based effects: band-limited decay time of a
    reverb tail, level in dB of a frequency over a stretch of audio, and the
    lag at which a signal best matches a delayed copy of itself. */
namespace testsupport::fx
{
/** The T60 (s) of x between f1 and f2 Hz: the band's energy per frame
    (Hann-windowed FFT frames of 8192, hop 1024), integrated backwards
    (Schroeder) and fitted with a line between -5 and -25 dB. */
inline double bandDecaySeconds (const std::vector<float>& x, double sampleRate, double f1, double f2)
{
    const int order = 13, size = 1 << order, hop = 1024;
    juce::dsp::FFT fft (order);
    std::vector<double> energy;
    std::vector<float> frame (2 * (size_t) size);
    for (int s = 0; s + size <= (int) x.size(); s += hop)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int k = 0; k < size; ++k)
            frame[(size_t) k] = x[(size_t) (s + k)] * (float) (0.5 - 0.5 * std::cos (2 * M_PI * k / size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        double e = 0.0;
        for (int b = (int) std::ceil (f1 * size / sampleRate); b <= (int) (f2 * size / sampleRate); ++b)
            e += (double) frame[(size_t) b] * frame[(size_t) b];
        energy.push_back (e);
    }
    std::vector<double> remaining (energy.size());
    double sum = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
        remaining[i] = sum += energy[i];

    const double top = 10.0 * std::log10 (remaining[0]);
    DecayLine line;
    for (size_t i = 0; i < remaining.size(); ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i]) - top;
        if (db > -5.0 || db < -25.0)
            continue;
        line.add ((double) i * hop / sampleRate, db);
    }
    return line.secondsTo60dB();
}

/** The level (dB re amplitude 1) of the partial at frequency in x[start, start + length). */
inline double levelDb (const std::vector<float>& x, double sampleRate, double frequency, int start, int length)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1));
        const double a = 2.0 * M_PI * frequency * (start + i) / sampleRate;
        re += w * x[(size_t) (start + i)] * std::cos (a);
        im -= w * x[(size_t) (start + i)] * std::sin (a);
        windowSum += w;
    }
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / windowSum + 1e-30);
}

/** The RMS of x[start, end). */
inline double rms (const std::vector<float>& x, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / std::max (1, end - start));
}

/** The largest step between two neighbouring samples of x in [start, end):
    set against the largest step of the same signal where it is steady, it
    shows a click as a ratio well above 1. */
inline double largestStep (const std::vector<float>& x, int start, int end)
{
    double largest = 0.0;
    for (int i = std::max (start, 1); i < std::min (end, (int) x.size()); ++i)
        largest = std::max (largest, (double) std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return largest;
}

/** The level (dB re full scale) of the band [f1, f2] Hz of x[start, start + 8192):
    its share of the power of one Hann-windowed frame, as an RMS level. */
inline double bandLevelDb (const std::vector<float>& x, double sampleRate, double f1, double f2, int start)
{
    const int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * (size_t) size, 0.0f);
    double windowPower = 0.0;
    for (int k = 0; k < size; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos (2 * M_PI * k / size);
        frame[(size_t) k] = x[(size_t) (start + k)] * (float) w;
        windowPower += w * w;
    }
    fft.performFrequencyOnlyForwardTransform (frame.data());
    double e = 0.0;
    for (int b = (int) std::ceil (f1 * size / sampleRate); b <= (int) (f2 * size / sampleRate); ++b)
        e += 2.0 * (double) frame[(size_t) b] * frame[(size_t) b];
    return 10.0 * std::log10 (e / (windowPower * size) + 1e-30);
}

inline std::vector<float> sine (double sampleRate, double frequency, int length, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate);
    return x;
}

/** A tone burst in a Hann window of the given length. */
inline std::vector<float> toneBurst (double sampleRate, double frequency, int length, int total)
{
    std::vector<float> x ((size_t) total);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) ((0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1))) * std::sin (2.0 * M_PI * frequency * i / sampleRate));
    return x;
}
} // namespace testsupport::fx

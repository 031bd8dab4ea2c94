#pragma once

#include "support/AudioMeasure.h"

#include <cmath>
#include <complex>
#include <vector>

/** The pitch of a rendered note over time, read from the phase its
    fundamental gains from one short window to the next, and the sine that a
    pitch track follows (vibrato). */
namespace testsupport
{
struct PitchReading
{
    double seconds; // the middle of the two windows the reading comes from
    double value;   // Hz, or cents once measured against a reference
};

/** Readings every step samples from from to to (seconds) of the partial near
    nominal (Hz), through windows of eight of its periods; a reading is
    unambiguous within fs / (2 step) of nominal. */
inline std::vector<PitchReading> pitchTrack (const std::vector<float>& x, double sampleRate, double nominal,
                                             double from, double to, int step = 32)
{
    const int window = (int) std::lround (8.0 * sampleRate / nominal);
    const int end = std::min ((int) x.size(), (int) std::lround (to * sampleRate));
    std::vector<PitchReading> track;
    int s = (int) std::lround (from * sampleRate);
    double previous = std::arg (demodulate (x, sampleRate, nominal, s, window));
    for (; s + step + window <= end; s += step)
    {
        const double next = std::arg (demodulate (x, sampleRate, nominal, s + step, window));
        const double turn = std::remainder (next - previous, 2.0 * M_PI);
        track.push_back ({ (s + 0.5 * (step + window)) / sampleRate, nominal + turn / (2.0 * M_PI) * sampleRate / step });
        previous = next;
    }
    return track;
}

/** The readings in cents above reference (Hz). */
inline std::vector<PitchReading> centsAbove (std::vector<PitchReading> track, double reference)
{
    for (auto& r : track)
        r.value = cents (r.value, reference);
    return track;
}

/** The readings from from to to (seconds). */
inline std::vector<PitchReading> between (const std::vector<PitchReading>& track, double from, double to)
{
    std::vector<PitchReading> out;
    for (const auto& r : track)
        if (r.seconds >= from && r.seconds < to)
            out.push_back (r);
    return out;
}

inline double meanOf (const std::vector<PitchReading>& track)
{
    double sum = 0.0;
    for (const auto& r : track)
        sum += r.value;
    return track.empty() ? 0.0 : sum / (double) track.size();
}

/** The amplitude and phase (sine phase at time 0) of the sine at rate (Hz) in
    a track around its mean; the track should span whole cycles. */
inline std::complex<double> sineIn (const std::vector<PitchReading>& track, double rate)
{
    const double mean = meanOf (track);
    std::complex<double> sum;
    for (const auto& r : track)
        sum += (r.value - mean) * std::polar (1.0, -2.0 * M_PI * rate * r.seconds);
    // A sine A sin(wt + p) = A cos(wt + p - pi/2): its phase is the cosine's plus pi/2.
    const auto c = 2.0 * sum / (double) track.size();
    return std::polar (std::abs (c), std::arg (c) + 0.5 * M_PI);
}

/** The rate (Hz) of the oscillation of a track around its mean, from its
    first and last upward crossings. */
inline double rateOf (const std::vector<PitchReading>& track)
{
    const double mean = meanOf (track);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < track.size(); ++i)
    {
        const double a = track[i - 1].value - mean, b = track[i].value - mean;
        if (a < 0.0 && b >= 0.0)
        {
            const double t = track[i - 1].seconds + (track[i].seconds - track[i - 1].seconds) * a / (a - b);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? crossings / (last - first) : 0.0;
}
} // namespace testsupport

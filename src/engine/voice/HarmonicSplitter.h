#pragma once

#include <algorithm>
#include <vector>

/*  Splits a voice's output into its odd and even harmonics, for the harmonic
    tremolo's odd/even modes.

    Delayed by half a period, a periodic signal's even harmonics come back in
    phase and its odd ones inverted: the sum of the signal and its half-period
    copy holds the even harmonics (doubled), the difference the odd ones. Each
    half gets its own gain, so gains of 1 and 1 give the signal back. The copy
    is read from a ring of the voice's recent output by four-point cubic
    (Catmull-Rom) interpolation, because the half period is rarely a whole
    number of samples and a linear read would dull the highs of the split.

    Every sample goes into the ring, split or not, so a split that starts
    mid-note reads a full history. The ring holds fs / 16 samples: half a
    period of the lowest string the loop allows (8 Hz). */
class HarmonicSplitter
{
public:
    /** Sizes the ring for a sample rate and clears it. */
    void prepare (double sampleRate);

    /** Forgets the voice's past output (a fresh string). */
    void reset() noexcept;

    /** One output sample into the ring, returned with its odd and even
        harmonics scaled; periodSamples is the voice's period at this sample.
        Gains of exactly 1 pass the sample untouched. */
    inline float process (float y, float even, float odd, float periodSamples) noexcept;

    /** One output sample into the ring, nothing split. */
    inline void push (float y) noexcept;

private:
    float readBack (float delay) const noexcept;

    std::vector<float> ring;
    int mask = 0, write = 0;
    float longestDelay = 0.0f;
};

inline void HarmonicSplitter::push (float y) noexcept
{
    write = (write + 1) & mask;
    ring[(size_t) write] = y;
}

inline float HarmonicSplitter::process (float y, float even, float odd, float periodSamples) noexcept
{
    push (y);
    if (odd == 1.0f && even == 1.0f)
        return y;
    const float d = readBack (std::clamp (0.5f * periodSamples, 0.0f, longestDelay));
    return 0.5f * even * (y + d) + 0.5f * odd * (y - d);
}

inline float HarmonicSplitter::readBack (float delay) const noexcept
{
    // Catmull-Rom between the samples floor(delay) and floor(delay) + 1 back.
    const int whole = (int) delay;
    const float t = delay - (float) whole;
    const int newest = write - whole;
    const float p0 = ring[(size_t) ((newest + 1) & mask)];
    const float p1 = ring[(size_t) (newest & mask)];
    const float p2 = ring[(size_t) ((newest - 1) & mask)];
    const float p3 = ring[(size_t) ((newest - 2) & mask)];
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

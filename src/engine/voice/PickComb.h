#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/*  Where along the string it is plucked.

    A string plucked at a fraction p of its length cannot ring the partials
    that have a node there: the excitation minus a copy of itself p periods
    later has zeros at exactly those partials. The copy is read from a short
    ring of past excitation by linear interpolation, so the pick follows the
    pitch sample by sample. Close to the bridge (p below 0.02) the copy fades
    in, so a pick position of 0 is the unfiltered burst; the result is scaled
    by 1 / sqrt(1 + g^2) to keep the burst's energy roughly where it was.

    The ring holds fs / 16 samples: half a period of the lowest string the
    loop allows (8 Hz), the furthest a pick reaches. */
class PickComb
{
public:
    /** Sizes the ring for a sample rate and clears it. */
    void prepare (double sampleRate);

    /** Forgets past excitation (a fresh string). */
    void reset() noexcept;

    /** One excitation sample through the comb; periodSamples is the string's
        period now and pick the position, 0 (at the bridge, no comb) .. 0.5. */
    inline float process (float excitation, float periodSamples, float pick) noexcept;

private:
    std::vector<float> ring;
    int mask = 0, write = 0;
};

inline float PickComb::process (float e, float periodSamples, float pick) noexcept
{
    ring[(size_t) write] = e;
    if (pick > 0.0f)
    {
        const float delay = std::min (std::max (periodSamples * pick, 1.0f), (float) (mask - 1));
        const int whole = (int) delay;
        const float frac = delay - (float) whole;
        const float a = ring[(size_t) ((write - whole) & mask)];
        const float b = ring[(size_t) ((write - whole - 1) & mask)];
        const float g = std::min (pick / 0.02f, 1.0f);
        e = (e - g * (a + frac * (b - a))) / std::sqrt (1.0f + g * g);
    }
    write = (write + 1) & mask;
    return e;
}

#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::fx
{
/** What a shifter's window and crossfade in seconds come to in samples: the
    window, the crossfade, the splice search, the template a splice matches
    and the ring (a power of two) that holds a window and a template with
    room for the interpolator. Shared so every shifter is sized alike. */
struct ShifterSizes
{
    double window;
    int crossfade, search, templateLength, ringLength;

    static ShifterSizes at (double sampleRate, double windowSeconds, double crossfadeSeconds) noexcept
    {
        ShifterSizes z {};
        z.window = std::max (sampleRate * windowSeconds, 64.0);
        z.crossfade = std::max ((int) (sampleRate * crossfadeSeconds), 16);
        z.search = std::max (std::min ((int) (sampleRate * 0.0125), (int) (z.window * 0.4)), 16);
        z.templateLength = std::max ((int) (sampleRate * 0.006), 32);
        z.ringLength = 1;
        while (z.ringLength < (int) (z.window + z.templateLength) + 68)
            z.ringLength *= 2;
        return z;
    }
};

/** Where a splice lands: the best of the whole-sample candidates in the
    search (from the far end of the window when the read point falls behind),
    refined a quarter sample either side. `score` rates a first delay; shared
    by every shifter so their splices land alike. */
template <typename Score>
double bestSpliceDelay (double delta, double window, int search, Score&& score) noexcept
{
    const int base = delta < 0.0 ? (int) std::lround (window + 2.0) : 2;
    const int step = delta < 0.0 ? -1 : 1;
    double best = (double) base, bestScore = -1e30;
    for (int j = 0; j <= search; ++j)
    {
        const int candidate = base + step * j;
        const double s = score ((double) candidate);
        if (s > bestScore)
        {
            bestScore = s;
            best = candidate;
        }
    }

    const double whole = std::floor (best);
    double refined = best;
    for (int e = -3; e <= 3; ++e)
    {
        if (e == 0)
            continue; // the whole-sample candidate already scored
        const double candidate = whole + 0.25 * e;
        const double s = score (candidate);
        if (s > bestScore)
        {
            bestScore = s;
            refined = candidate;
        }
    }
    return refined;
}

/** Shifts a mono signal's pitch by a ratio, one sample at a time: a read
    point moves through a delay line at (1 - ratio) samples per sample. Before
    it would leave its window, the shifter looks at the far end of the window
    for the place where the waveform best matches what is playing now
    (normalised cross-correlation of a short template, refined to a quarter
    sample) and crossfades there, so the splice lands in phase and does not
    click. The mean delay is about W/2 + 2 samples; owners that need exact
    timing count it. */
class PitchShifter
{
public:
    /** window and crossfade in seconds (0.03 / 0.015 chorus, 0.05 / 0.01
        delay, 0.08 / 0.02 shimmer); sizes and clears everything. */
    void prepare (double sampleRate, double windowSeconds, double crossfadeSeconds);

    /** Zeroes the ring and puts the read point back to the window's middle. */
    void reset() noexcept;

    float process (float x, float ratio) noexcept;

    /** The window W in samples; the delay at ratio 1 is W/2 + 2. */
    double getWindow() const noexcept { return window; }
    int getCrossfadeLength() const noexcept { return crossfade; }
    int getSearchLength() const noexcept { return search; }
    int getTemplateLength() const noexcept { return templateLength; }

private:
    float read (double delay) const noexcept;
    double score (double firstDelay) const noexcept;
    void splice (double delta) noexcept;

    std::vector<float> ring = std::vector<float> (1, 0.0f);
    int mask = 0;
    int writeIndex = 0;

    double window = 64.0;
    int crossfade = 16;
    int search = 16;
    int templateLength = 32;
    std::vector<float> templateSamples;

    double delayNow = 34.0;
    double delayBefore = 0.0;
    bool crossfading = false;
    int crossfadeCounter = 0;
    int fadeLength = 16; // this crossfade's length: X, shortened only where X would run off the ring
};
} // namespace qv::fx

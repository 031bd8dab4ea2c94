#pragma once

#include "fx/parts/RingReach.h"

#include <array>
#include <vector>

namespace qv::fx
{
/** Shifts a mono signal's pitch by a ratio, one sample at a time, at up to
    eight read points over one ring: each moves through the delay line at
    (1 - ratio) samples per sample, its own ratio. Before a read point would
    leave its window, the shifter looks at the far end of the window for the
    place where the waveform best matches what is playing now (normalised
    cross-correlation of a short template, refined to a quarter sample) and
    crossfades there, so the splice lands in phase and does not click. The
    mean delay is about W/2 + 2 samples; owners that need exact timing count
    it. The chorus's copies share their input this way (every read point is
    fed the same sum and cleared with the others); PitchShifter below is one
    read point alone. A read point whose copy is silent for a block still has
    to arrive at its next splice where it would have: idle() keeps its state
    moving without reading. */
class PitchShifters
{
public:
    static constexpr int maxReaders = 8;

    /** window and crossfade in seconds (0.03 / 0.015 chorus, 0.05 / 0.01
        delay, 0.08 / 0.02 shimmer); sizes and clears everything. */
    void prepare (double sampleRate, double windowSeconds, double crossfadeSeconds);

    /** Zeroes the ring and puts every read point back to the window's middle. */
    void reset() noexcept;

    void push (float x) noexcept;
    /** Read point j's next sample, shifted by ratio, of what was pushed. */
    float shift (int j, float ratio) noexcept;
    /** Moves read point j on as shift() would, without reading. */
    void idle (int j, float ratio) noexcept;

    /** The window W in samples; the delay at ratio 1 is W/2 + 2. */
    double getWindow() const noexcept { return window; }
    int getCrossfadeLength() const noexcept { return crossfade; }
    int getSearchLength() const noexcept { return search; }
    int getTemplateLength() const noexcept { return templateLength; }

private:
    struct Reader
    {
        double delayNow = 34.0, delayBefore = 0.0;
        bool crossfading = false;
        int crossfadeCounter = 0;
        int fadeLength = 16; // this crossfade's length: X, shortened only where X would run off the ring
    };

    float read (double delay) const noexcept;
    double score (double firstDelay) const noexcept;
    void splice (Reader&, double delta) noexcept;

    std::vector<float> ring = std::vector<float> (1, 0.0f);
    int mask = 0, writeIndex = 0;
    RingReach reach;
    double window = 64.0;
    int crossfade = 16, search = 16, templateLength = 32;
    std::vector<float> templateSamples; // one splice at a time
    std::array<Reader, maxReaders> readers {};
};

/** One pitch shifter: a single read point of PitchShifters over a ring of its own. */
class PitchShifter
{
public:
    void prepare (double sampleRate, double windowSeconds, double crossfadeSeconds)
    {
        shifters.prepare (sampleRate, windowSeconds, crossfadeSeconds);
    }

    void reset() noexcept { shifters.reset(); }

    float process (float x, float ratio) noexcept
    {
        shifters.push (x);
        return shifters.shift (0, ratio);
    }

    double getWindow() const noexcept { return shifters.getWindow(); }
    int getCrossfadeLength() const noexcept { return shifters.getCrossfadeLength(); }
    int getSearchLength() const noexcept { return shifters.getSearchLength(); }
    int getTemplateLength() const noexcept { return shifters.getTemplateLength(); }

private:
    PitchShifters shifters;
};
} // namespace qv::fx

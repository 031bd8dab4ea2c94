#pragma once

#include "fx/parts/BandSplitter.h"
#include "fx/parts/DelayLine.h"

#include <array>

namespace qv::fx::delay
{
/** The prism: one repeat split into 8 octave-spaced bands (edges 150 Hz to
    9.6 kHz, linear phase, so the bands add back to the repeat N samples
    later), each band delayed a little more than the one below. At +1 the
    highest band arrives 0.3 s after the lowest; at -1 the lows come last;
    at 0 the bands meet again and the repeat is simply N samples late. */
class Prism
{
public:
    static constexpr int bands = 8;

    void prepare (double sampleRate, int splitterSize);
    void clear() noexcept;

    /** One sample of the repeat in, the prism's output (N samples late plus each band's spread) out. */
    float process (float x, float amount) noexcept
    {
        std::array<float, bands> split;
        splitter.process (x, split.data());
        float sum = 0.0f;
        for (size_t k = 0; k < (size_t) bands; ++k)
            lines[k].push (split[k]);
        if (amount == 0.0f)
        {
            for (size_t k = 0; k < (size_t) bands; ++k)
                sum += split[k];
            return sum;
        }
        const double spread = std::abs (amount) * 0.3 * sampleRate / 7.0;
        for (int k = 0; k < bands; ++k)
            sum += lines[(size_t) k].read (spread * (amount >= 0.0f ? k : 7 - k));
        return sum;
    }

    int latency() const noexcept { return splitter.getSize(); }

private:
    double sampleRate = 48000.0;
    BandSplitter splitter;
    std::array<DelayLine, bands> lines;
};
} // namespace qv::fx::delay

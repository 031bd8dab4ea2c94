#pragma once

#include "fx/parts/DelayLine.h"
#include "fx/parts/RingReach.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv::fx::reverb
{
/** Four allpasses in series, each v = x + g d written into its line and
    d - g v passed on (d the line read at its delay): they smear an echo in
    time without colouring its spectrum. The reverb uses one series for its
    bloom (long, slowly building delays) and one for its diffusion. */
class AllpassSeries
{
public:
    static constexpr int stages = 4;

    /** Rings long enough for delays up to longestSeconds. */
    void prepare (double sampleRate, double longestSeconds)
    {
        int length = 1;
        while (length < (int) (longestSeconds * sampleRate) + 4)
            length <<= 1;
        mask = length - 1;
        reach.size (rings, (size_t) (length * stages), write_);
        clear();
    }

    void clear() noexcept
    {
        reach.clear (rings, mask + 1, write_);
    }

    /** The four delays, in samples, for the next run. */
    void setDelays (const std::array<double, stages>& samples) noexcept { delays = samples; }

    float process (float x, float g) noexcept
    {
        for (size_t s = 0; s < (size_t) stages; ++s)
        {
            float* ring = rings.data() + s * (size_t) (mask + 1);
            const float d = readDelay (ring, mask, write_, delays[s]);
            const float v = x + g * d;
            ring[write_] = v;
            x = d - g * v;
        }
        write_ = (write_ + 1) & mask;
        reach.advanced (write_);
        return x;
    }

private:
    std::vector<float> rings;
    int mask = 0;
    int write_ = 0;
    RingReach reach;
    std::array<double, stages> delays {};
};
} // namespace qv::fx::reverb

#include "fx/units/ReverbLines.h"

#include "fx/parts/DelayLine.h"
#include "fx/parts/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qv::fx::reverb
{
const std::array<double, LineNetwork::lineCount> LineNetwork::baseMilliseconds {
    29.7, 37.1, 41.1, 43.7, 47.3, 53.9, 59.3, 61.7, 67.1, 71.3, 73.7, 79.9, 83.1, 89.3, 97.1, 101.9
};

namespace
{
int powerOfTwoAtLeast (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// 2^x for x <= 0, to about 1e-9 relative: a degree-7 series on the
// remainder (within half a unit) from the nearest whole power, whose factor
// is built in the exponent bits. No library call, so every band of every line can have its
// gain worked out again on each sample of a size glide.
double exp2NonPositive (double x) noexcept
{
    if (x < -1000.0)
        return 0.0;
    const auto whole = (std::int64_t) (x - 0.5); // nearest, for x <= 0
    const double t = (x - (double) whole) * 0.6931471805599453;
    const double p = 1.0 + t * (1.0 + t * (1.0 / 2 + t * (1.0 / 6 + t * (1.0 / 24 + t * (1.0 / 120 + t * (1.0 / 720 + t * (1.0 / 5040)))))));
    const auto bits = (std::uint64_t) (whole + 1023) << 52;
    double power;
    std::memcpy (&power, &bits, sizeof (power));
    return p * power;
}
} // namespace

void LineNetwork::prepare (double fs)
{
    sampleRate = fs;
    const int length = powerOfTwoAtLeast ((int) (0.35 * fs) + 4);
    mask = length - 1;
    reach.size (rings, (size_t) (length * lineCount), write_);
    lowSplit = Biquad::lowPass (fs, 250.0);
    midSplit = Biquad::lowPass (fs, 4000.0);
    clear();
}

void LineNetwork::clear() noexcept
{
    reach.clear (rings, mask + 1, write_);
    lengths.fill (0.0);
    targets.fill (0.0);
    lowMemory1.fill (0.0f);
    lowMemory2.fill (0.0f);
    midMemory1.fill (0.0f);
    midMemory2.fill (0.0f);
    gliding = false;
    sizeScale = -1.0;
    decaySettings = {};
    lengthsMoved = true;
}

void LineNetwork::setSize (double scale) noexcept
{
    if (scale == sizeScale)
        return;
    sizeScale = scale;
    gliding = false;
    for (size_t k = 0; k < (size_t) lineCount; ++k)
    {
        const double target = (double) (std::int64_t) (scale * baseMilliseconds[k] * 0.001 * sampleRate + 0.5);
        targets[k] = std::clamp (target, 8.0, (double) (mask - 12));
        if (lengths[k] <= 0.0)
        {
            lengths[k] = targets[k];
            lengthsMoved = true;
        }
        gliding = gliding || lengths[k] != targets[k];
    }
}

void LineNetwork::setDecays (double low, double mid, double high, bool freeze) noexcept
{
    const std::array<double, 4> settings { low, mid, high, freeze ? 1.0 : 0.0 };
    if (settings == decaySettings && ! lengthsMoved)
        return;
    decaySettings = settings;
    lengthsMoved = false;
    frozen = freeze;
    if (freeze)
    {
        for (auto& band : gains)
            band.fill (1.0f);
        return;
    }
    // 10^(-3 len / (fs T)) = 2^(len x rate), rate = -3 log2(10) / (fs T).
    const double perSample = -3.0 * 3.321928094887362 / sampleRate;
    rates = { perSample / low, perSample / mid, perSample / high };
    for (size_t k = 0; k < (size_t) lineCount; ++k)
    {
        const double len = lengths[k];
        for (size_t band = 0; band < 3; ++band)
            gains[band][k] = (float) exp2NonPositive (len * rates[band]);
    }
}

void LineNetwork::followLengths (const std::array<double, lineCount>& moved) noexcept
{
    // Each length moved by a small fraction of a sample, so each gain moves by
    // 2^(moved x rate), a factor within a few thousandths of 1: three terms of
    // its series are exact to about 1e-10. The gains are worked out afresh
    // when the glide ends.
    const auto factor = [] (double y)
    {
        const double t = y * 0.6931471805599453;
        return (float) (1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6.0))));
    };
    for (size_t k = 0; k < (size_t) lineCount; ++k)
    {
        for (size_t band = 0; band < 3; ++band)
            gains[band][k] *= factor (moved[k] * rates[band]);
    }
}

void LineNetwork::read (float* y) noexcept
{
    const bool moving = gliding;
    std::array<double, lineCount> moved {};
    if (moving)
    {
        bool stillGliding = false;
        for (size_t k = 0; k < (size_t) lineCount; ++k)
        {
            const double before = lengths[k];
            lengths[k] += 0.0005 * (targets[k] - lengths[k]);
            if (std::abs (targets[k] - lengths[k]) <= 0.001)
                lengths[k] = targets[k];
            else
                stillGliding = true;
            moved[k] = lengths[k] - before;
        }
        gliding = stillGliding;
        lengthsMoved = ! stillGliding;
    }

    PerLine out;
    for (size_t k = 0; k < (size_t) lineCount; ++k)
    {
        const float* ring = rings.data() + k * (size_t) (mask + 1);
        const double len = lengths[k];
        const int whole = (int) len;
        // Settled lengths are whole samples: the curve through them is the sample itself.
        out[k] = (double) whole == len ? ring[(write_ - whole) & mask] : readDelay (ring, mask, write_, len - 1.0);
    }

    // The three-band split and the band gains, all lines at once (the
    // sections of BiquadState, written out over the arrays).
    const Biquad l = lowSplit, m = midSplit;
    const PerLine& gainLow = gains[0];
    const PerLine& gainMid = gains[1];
    const PerLine& gainHigh = gains[2];
    for (size_t k = 0; k < (size_t) lineCount; ++k)
    {
        const float x = out[k];
        const float low = l.b0 * x + lowMemory1[k];
        lowMemory1[k] = l.b1 * x - l.a1 * low + lowMemory2[k];
        lowMemory2[k] = l.b2 * x - l.a2 * low;
        const float rest = x - low;
        const float mid = m.b0 * rest + midMemory1[k];
        midMemory1[k] = m.b1 * rest - m.a1 * mid + midMemory2[k];
        midMemory2[k] = m.b2 * rest - m.a2 * mid;
        const float high = rest - mid;
        y[k] = gainLow[k] * low + gainMid[k] * mid + gainHigh[k] * high;
    }
    // This sample used the gains of the lengths it started with; the next
    // one uses those of the lengths just reached.
    if (moving && ! frozen)
        followLengths (moved);
}

void LineNetwork::write (const float* y, float u) noexcept
{
    float sum = 0.0f;
    for (int k = 0; k < lineCount; ++k)
        sum += y[k];
    const float mean = sum * 0.125f;
    const float quarter = 0.25f * u;
    for (size_t k = 0; k < (size_t) lineCount; ++k)
    {
        const float sign = (k & 2) == 0 ? quarter : -quarter;
        rings[k * (size_t) (mask + 1) + (size_t) write_] = softClip (y[k] - mean + sign);
    }
    write_ = (write_ + 1) & mask;
    reach.advanced (write_);
}
} // namespace qv::fx::reverb

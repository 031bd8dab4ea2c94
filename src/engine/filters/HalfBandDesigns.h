#pragma once

#include <array>

/*  The half-band low-pass designs of the voice filters' oversampling: each is
    a pair of allpass cascades (the polyphase branches) whose sum is a steep
    elliptic half-band low-pass, so that a 2x stage costs a handful of
    first-order allpass sections per sample. The designs are computed once, on
    first use, with the framework's polyphase allpass method and read the way
    its own oversampler reads them: the direct path's coefficients first (the
    even branch), then the delayed path's (the odd branch). */

namespace qv::filters
{
struct HalfBand
{
    static constexpr int maxCoefficients = 8;

    struct Design
    {
        std::array<float, maxCoefficients> coefficients {};
        int count = 0;
        int evenCount = 0; // the first ceil(count / 2) form the even branch
    };

    /** Four designs for (transition width, stop-band): (0.06, -70 dB),
        (0.075, -60 dB), (0.12, -62 dB), (0.15, -52 dB). */
    static const std::array<Design, 4>& designs();
};
} // namespace qv::filters

#pragma once

namespace qv
{
/** The output stage's bound in LIVE, where no look-ahead is allowed:
    samples up to the knee (0.9225714, -0.7 dBFS) pass untouched, louder ones
    bend on a rational curve that leaves the knee with slope 1 and
    approaches the ceiling (0.96605, -0.3 dBFS) without reaching it. It keeps
    no state besides the smallest gain ratio it applied, which feeds the
    gain-reduction meter. A sample that is not finite becomes 0. */
class SoftClip
{
public:
    static constexpr float knee = 0.9225714f;
    static constexpr float ceiling = 0.96605f;

    void process (float* samples, int count) noexcept;

    /** The smallest output/input ratio since the last call; starts again at 1. */
    float takeSmallestRatio() noexcept;

private:
    float smallestRatio = 1.0f;
};
} // namespace qv

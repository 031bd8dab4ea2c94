#pragma once

#include <vector>

namespace qv
{
/** A stereo-linked brick-wall limiter with 1 ms of look-ahead that keeps the
    output at or below the ceiling (0.96605, -0.3 dBFS).

    Each sample's required gain (ceiling / peak) enters a ring of L + 1
    entries whose minimum is averaged over L samples: the gain therefore
    ramps down over exactly the L samples the audio is delayed, and reaches
    the peak's gain when the peak leaves the delay line, so nothing
    overshoots and nothing clicks. Gain comes back with a 100 ms one-pole
    release. The delay of L samples stays when limiting is switched off, so
    the reported latency does not depend on the switch.

    The running sum of the averaging ring is snapped back to exactly L
    whenever no entry is below 1, so rounding cannot leave a permanent tiny
    gain reduction. A sample that is not finite counts as silence. */
class LookAheadLimiter
{
public:
    static constexpr float ceiling = 0.96605f;

    /** Sizes the look-ahead (1 ms, at least one sample) and resets. */
    void prepare (double sampleRate);

    /** Empties the delay lines and forgets every gain reduction. */
    void reset() noexcept;

    /** Limits the two channels in place. With engaged false no new gain
        reduction starts, but the signal is still delayed and a running
        release still finishes. */
    void process (float* left, float* right, int count, bool engaged) noexcept;

    int getLatencySamples() const noexcept { return lookAhead; }

    /** The smallest gain applied since the last call; starts again at 1. */
    float takeSmallestGain() noexcept;

private:
    int lookAhead = 48;
    float releaseCoefficient = 0.0f;

    std::vector<float> delayLeft, delayRight;
    std::vector<float> requiredGains;
    std::vector<float> averagedGains;
    int requiredIndex = 0;
    int averageIndex = 0;
    double averageSum = 48.0;
    int entriesBelowOne = 0;
    float reduction = 0.0f;
    float smallestGain = 1.0f;
};
} // namespace qv

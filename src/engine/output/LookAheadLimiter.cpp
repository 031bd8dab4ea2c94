/*
 * Implements a look-ahead brick-wall limiter sample by sample. Each sample's required gain enters
 * a ring of L + 1 entries, the minimum of that ring enters an L-entry averaging ring, and the
 * average drives an instant-attack, one-pole-release gain reduction. That gain is applied to audio
 * delayed by L samples. `prepare` must size the rings before `process` runs.
 */
#include "engine/output/LookAheadLimiter.h"

#include "dsp/Primitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv
{
void LookAheadLimiter::prepare (double sampleRate)
{
    // At 48000 Hz, L is 48 samples.
    lookAhead = std::max (1, (int) std::lround (sampleRate * 0.001));
    releaseCoefficient = (float) dsp::onePoleStep (0.1, sampleRate);
    delayLeft.assign ((size_t) lookAhead, 0.0f);
    delayRight.assign ((size_t) lookAhead, 0.0f);
    requiredGains.assign ((size_t) lookAhead + 1, 1.0f);
    averagedGains.assign ((size_t) lookAhead, 1.0f);
    reset();
}

void LookAheadLimiter::reset() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    std::fill (requiredGains.begin(), requiredGains.end(), 1.0f);
    std::fill (averagedGains.begin(), averagedGains.end(), 1.0f);
    requiredIndex = 0;
    averageIndex = 0;
    // All L averaged entries start at 1, so their sum is L.
    averageSum = (double) lookAhead;
    entriesBelowOne = 0;
    reduction = 0.0f;
    smallestGain = 1.0f;
}

float LookAheadLimiter::takeSmallestGain() noexcept
{
    return std::exchange (smallestGain, 1.0f);
}

void LookAheadLimiter::process (float* left, float* right, int count, bool engaged) noexcept
{
    const auto finiteOrZero = [] (float x) { return std::isfinite (x) ? x : 0.0f; };
    const int ringSize = lookAhead + 1;

    for (int i = 0; i < count; ++i)
    {
        const float a = finiteOrZero (left[i]);
        const float b = finiteOrZero (right[i]);
        const float peak = std::max (std::abs (a), std::abs (b));
        // For example, a peak of 1.9321 needs 0.96605 / 1.9321 = 0.5.
        requiredGains[(size_t) requiredIndex] = (engaged && peak > ceiling) ? ceiling / peak : 1.0f;

        // L + 1 entries: a short linear scan beats a monotonic deque here.
        float lowest = 1.0f;
        // The minimum covers this sample and the L before it, so a peak's gain stays in force for
        // L + 1 samples.
        for (float g : requiredGains)
            lowest = std::min (lowest, g);

        const float old = averagedGains[(size_t) averageIndex];
        averagedGains[(size_t) averageIndex] = lowest;
        entriesBelowOne += (lowest < 1.0f ? 1 : 0) - (old < 1.0f ? 1 : 0);

        float average = 1.0f;
        if (entriesBelowOne != 0)
        {
            // With L = 48 and a 0.5 peak, each new entry lowers the sum by 0.5, so the average
            // falls 1/96 per sample and reaches 0.5 by the time the peak leaves the delay.
            averageSum += (double) lowest - (double) old;
            average = std::min ((float) (averageSum / lookAhead), 1.0f);
        }
        else
        {
            averageSum = (double) lookAhead;
        }

        const float target = 1.0f - average;
        // Attack is immediate, and only the release is smoothed.
        if (target > reduction)
            reduction = target;
        else
            reduction += (target - reduction) * releaseCoefficient;
        // A negligible reduction snaps to zero, so the bypass branch below passes samples
        // unchanged.
        if (reduction < 1.0e-5f && target <= 0.0f)
            reduction = 0.0f;

        const float gain = 1.0f - reduction;
        smallestGain = std::min (smallestGain, gain);

        // Reading before writing the same slot delays the audio by exactly L samples.
        const float delayedA = delayLeft[(size_t) averageIndex];
        const float delayedB = delayRight[(size_t) averageIndex];
        delayLeft[(size_t) averageIndex] = a;
        delayRight[(size_t) averageIndex] = b;

        if (reduction > 0.0f)
        {
            // The clamp keeps the result at the ceiling when float rounding leaves the gain a hair
            // high.
            left[i] = std::clamp (gain * delayedA, -ceiling, ceiling);
            right[i] = std::clamp (gain * delayedB, -ceiling, ceiling);
        }
        else
        {
            left[i] = delayedA;
            right[i] = delayedB;
        }

        if (++requiredIndex == ringSize)
            requiredIndex = 0;
        if (++averageIndex == lookAhead)
            averageIndex = 0;
    }
}
} // namespace qv

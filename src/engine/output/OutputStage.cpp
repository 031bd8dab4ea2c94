/*
 * Removes DC from each channel, then bounds the level: in LIVE, with limiting on, the soft clip is
 * applied to each channel, and otherwise the look-ahead limiter runs. The caller then copies the
 * result into the host buffer and reads the smallest gain applied.
 */
#include "engine/output/OutputStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace qv
{
void OutputStage::prepare (double sampleRate)
{
    limiter.prepare (sampleRate);
    for (auto& blocker : dcBlockers)
        blocker.prepare (sampleRate);
}

void OutputStage::process (float* left, float* right, int count, bool live, bool limiting) noexcept
{
    dcBlockers[0].process (left, count);
    dcBlockers[1].process (right, count);

    if (live)
    {
        if (limiting)
        {
            softClip.process (left, count);
            softClip.process (right, count);
        }
    }
    else
    {
        // The limiter runs even with limiting off, so its delay and reported latency stay the
        // same.
        limiter.process (left, right, count, limiting);
    }
}

void OutputStage::copyToOutputs (const float* left, const float* right, juce::AudioBuffer<float>& buffer,
                                 int start, int count, int outputChannels) noexcept
{
    if (outputChannels == 1)
    {
        // Left at half gain, then right at half gain added, gives (L + R) / 2.
        buffer.copyFrom (0, start, left, count, 0.5f);
        buffer.addFrom (0, start, right, count, 0.5f);
    }
    else if (outputChannels >= 2)
    {
        buffer.copyFrom (0, start, left, count);
        buffer.copyFrom (1, start, right, count);
    }
}

float OutputStage::takeSmallestGain() noexcept
{
    // Both sources reset to 1 on this call.
    return std::min (limiter.takeSmallestGain(), softClip.takeSmallestRatio());
}
} // namespace qv

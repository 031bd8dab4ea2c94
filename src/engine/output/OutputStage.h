#pragma once

#include "JuceForward.h"
#include "engine/output/DcBlocker.h"
#include "engine/output/LookAheadLimiter.h"
#include "engine/output/SoftClip.h"

#include <array>

/*  The last stage before the outputs: a DC blocker on each side, then the
    bound on the level. In LIVE no look-ahead is allowed, so the bound is the
    soft clip; otherwise it is the look-ahead limiter, whose delay stays even
    with limiting off so the reported latency does not follow the switch.
    A mono output gets half the sum of left and right. */
namespace qv
{
class OutputStage
{
public:
    void prepare (double sampleRate);

    /** Clears the DC blockers and the limiter in place (a host's reset). */
    void reset() noexcept
    {
        limiter.reset();
        for (auto& blocker : dcBlockers)
            blocker.reset();
    }

    /** Forgets the limiter's delay and gain; runs between blocks when the
        LIVE mode changes. */
    void takeLiveMode() noexcept { limiter.reset(); }

    /** Blocks DC and bounds the two channels in place. */
    void process (float* left, float* right, int count, bool live, bool limiting) noexcept;

    /** Copies the stage's result to the first outputChannels channels of buffer at start. */
    static void copyToOutputs (const float* left, const float* right, juce::AudioBuffer<float>& buffer,
                               int start, int count, int outputChannels) noexcept;

    int getLatencySamples() const noexcept { return limiter.getLatencySamples(); }

    /** The smallest gain the limiter or the soft clip applied since the last
        call; starts again at 1. */
    float takeSmallestGain() noexcept;

private:
    std::array<DcBlocker, 2> dcBlockers;
    LookAheadLimiter limiter;
    SoftClip softClip;
};
} // namespace qv

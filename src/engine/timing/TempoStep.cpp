/*
 * Runs the tempo follower once per block and keeps the four free-running envelopes on the host's
 * phase. Wherever the timeline jumped, they are placed afresh at the host sample position; between
 * jumps they are advanced. Placing and advancing both read the follower's tempo for the current
 * block, so run has to come first in each block.
 */
#include "engine/timing/TempoStep.h"

namespace qv::timing
{
void TempoStep::prepare (double sampleRate, int maximumBlockSize)
{
    follower.prepare (sampleRate, maximumBlockSize);
    clock.prepare (sampleRate);
}

void TempoStep::reset() noexcept
{
    follower.reset();
    clock.reset();
}

bool TempoStep::run (const juce::MidiBuffer& midi, int numSamples, juce::AudioPlayHead* playHead)
{
    // Without a play head the optional stays empty, and the follower falls back to MIDI clock or
    // the last tempo.
    juce::Optional<juce::AudioPlayHead::PositionInfo> host;
    if (playHead != nullptr)
        host = playHead->getPosition();

    follower.run (midi, numSamples, host);
    if (! follower.getTimeline().jumpedAtStart)
        return false;
    // Offset 0 is the block's first sample, which is where this jump was found.
    placeFreeRunnersAt (follower.hostSamplePositionAt (0));
    return true;
}

bool TempoStep::followJumpAt (int start) noexcept
{
    if (! follower.jumpedAt (start))
        return false;
    placeFreeRunnersAt (follower.hostSamplePositionAt (start));
    return true;
}

void TempoStep::advanceFreeRunners (int count) noexcept
{
    // A runner whose envelope is not a free Trapezoid is marked not running.
    for (size_t e = 0; e < runners.size(); ++e)
        runners[e].advance (parameters[e], follower.getTempo(), count);
}

void TempoStep::placeFreeRunnersAt (std::int64_t hostSamplePosition) noexcept
{
    for (size_t e = 0; e < runners.size(); ++e)
        runners[e].placeAt (parameters[e], follower.getTempo(), hostSamplePosition);
}
} // namespace qv::timing

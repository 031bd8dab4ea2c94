#pragma once

#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/timing/HostFollowingClock.h"
#include "engine/timing/TempoFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/*  The tempo step of the block loop and the free-running envelopes that
    follow it.

    Once per block it reads the host's play head and the block's MIDI timing
    messages into the tempo follower (tempo, source, per-sample beat and host
    sample positions). Wherever the host's timeline jumps, loops or starts,
    at the block start or inside the block, it places the four free runners
    afresh at the host's position, so that an envelope running free lands on
    the host's phase again; between jumps it advances them sub-block by
    sub-block at the block's tempo. It owns the host-following clock the
    follower reads; the runners and their parameters belong to the voices. */
namespace qv::timing
{
class TempoStep
{
public:
    using Runners = std::array<qv::envelope::FreeRunner, 4>;
    using RunnerParameters = std::array<qv::envelope::Parameters, 4>;

    TempoStep (Runners& freeRunners, const RunnerParameters& runnerParameters) noexcept
        : runners (freeRunners), parameters (runnerParameters)
    {
    }

    void prepare (double sampleRate, int maximumBlockSize);

    /** Forgets the MIDI clock and the host's timeline, in place (a host's reset). */
    void reset() noexcept;

    /** Runs the tempo follower over one block with what the play head (if
        any) reports. Returns whether the timeline jumped at the block start;
        the runners are then already placed at the new position. */
    bool run (const juce::MidiBuffer& midi, int numSamples, juce::AudioPlayHead* playHead);

    /** At a sub-block start where the timeline jumped inside the block,
        places the runners at the new position. Returns whether it jumped. */
    bool followJumpAt (int start) noexcept;

    /** Advances the runners by one sub-block at the block's tempo. */
    void advanceFreeRunners (int count) noexcept;

    const TempoFollower& getFollower() const noexcept { return follower; }

    TempoStep (const TempoStep&) = delete;
    TempoStep& operator= (const TempoStep&) = delete;

private:
    void placeFreeRunnersAt (std::int64_t hostSamplePosition) noexcept;

    hostfollowing::Clock clock;
    TempoFollower follower { clock };
    Runners& runners;
    const RunnerParameters& parameters;
};
} // namespace qv::timing

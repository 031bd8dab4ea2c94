#pragma once

#include "engine/timing/HostFollowingClock.h"
#include "engine/timing/MidiClockFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/*  The tempo step of the block loop.

    Three sources give the engine its tempo and beat position: MIDI clock
    while a tick arrived within the last half second, else the host's timeline
    when the host gives a tempo above 0, else the last tempo in use (120 BPM
    from construction). While the host plays with a beat position, the
    host-following clock turns it into exact per-sample positions and tells the
    block where the timeline jumped or looped, so that free-running envelopes
    land on the host's phase again. */
namespace qv::timing
{
/** Where the block stands on the timeline, as the tempo step found it. */
struct BlockTimeline
{
    bool followsHost = false;      // the host-following clock drives the positions
    bool jumpedAtStart = false;    // started, jumped, wrapped or not where expected
    bool positionsPresent = false; // the block fits the per-sample position arrays
    std::int64_t baseSamplePosition = 0;
};

/** Where the tempo comes from. */
enum TempoSource { lastTempo = 0, hostTempo = 1, midiClockTempo = 2 };

class TempoFollower
{
public:
    explicit TempoFollower (hostfollowing::Clock& hostClock) : clock (hostClock) {}

    /** Sizes the per-sample positions (at least 8192) and forgets the MIDI clock. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Forgets the MIDI clock, in place (a host's reset). */
    void reset() noexcept { midiClock.prepare (sampleRate); }

    /** Picks the tempo source, reads MIDI clock, start and song position and
        fills the per-sample beat and host sample positions of one block.
        host is what the play head reported, if anything. */
    void run (const juce::MidiBuffer& midi, int numSamples,
              const juce::Optional<juce::AudioPlayHead::PositionInfo>& host);

    /** The first sample t in (start, end) whose host sample position does not
        follow the one before it, else end. */
    int jumpBefore (int start, int end) const noexcept;

    /** Whether the host sample position jumped right before sample start. */
    bool jumpedAt (int start) const noexcept;

    std::int64_t hostSamplePositionAt (int offset) const noexcept;

    /** Where the tempo of the last block came from (a TempoSource). */
    int getSource() const noexcept { return source; }

    double getTempo() const noexcept { return tempo; }
    double getBeatPosition() const noexcept { return beatPosition; }
    const BlockTimeline& getTimeline() const noexcept { return timeline; }
    const double* getBeatPositions() const noexcept { return beatPositions.data(); }
    const std::int64_t* getHostSamplePositions() const noexcept { return hostSamplePositions.data(); }
    /** The beat positions of [start, start + count), or null when the block has none. */
    const double* beatPositionsFrom (int start, int count) const noexcept;

private:
    void fillPositions (const juce::MidiBuffer& midi, int numSamples, bool hostGivesSamples) noexcept;
    void handleTimingMessage (const std::uint8_t* data, int size) noexcept;

    hostfollowing::Clock& clock;
    MidiClockFollower midiClock;
    double sampleRate = 44100.0;
    double tempo = 120.0;
    double beatPosition = 0.0;
    int source = lastTempo;
    bool ticked = false; // a MIDI clock tick arrived during the block
    BlockTimeline timeline;
    std::vector<double> beatPositions;
    std::vector<std::int64_t> hostSamplePositions;
};
} // namespace qv::timing

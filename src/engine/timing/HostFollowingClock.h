#pragma once

#include "engine/timing/PositionLine.h"
#include "engine/timing/PositionSum.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>

/*  Follows a host's timeline from block to block.

    A host reports, once per block, where its transport stands: a position in
    quarter notes, a sample position, a tempo and maybe a loop. The clock
    compares that with where the previous block should have led, and tells the
    engine whether the host continued smoothly, jumped, changed tempo, started
    or re-aligned. In between it answers, for every sample, the musical
    position, and where a host loop ends inside a block it says at which
    sample, so the block can be split there.

    Positions are exact: a position is the anchor plus a sample count times
    tempo over sample rate, less the loops already taken, evaluated on exact
    integers and rounded once (see PositionLine). Nothing is accumulated in
    floating point, so a clock running for hours reports the same positions
    as a fresh one.

    When the host's position sits on the grid of whole samples counted from
    position -40 quarter notes (a host playing steadily from its start does),
    the clock works in whole samples from there: a loop is then a whole
    number of samples and wraps without rounding drift. Once a re-anchor falls
    off that grid while playing, the clock stays anchored on host positions
    until the transport stops.

    Ticks are 1/15360 quarter note; tempos are compared in 1/10000 BPM. */
namespace qv::hostfollowing
{
/** What the host said about one block. */
struct HostBuffer
{
    bool playing = false;
    bool samplePositionValid = false;
    std::int64_t samplePosition = 0;
    int blockLength = 0;
    double tempo = 0.0;    // BPM
    double position = 0.0; // quarter notes at the block's first sample
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0; // quarter notes

    /** Reads a play head's record for a block of the given length. */
    static HostBuffer fromPosition (const juce::AudioPlayHead::PositionInfo& info, int blockLength) noexcept;
};

enum BlockClass
{
    stopped = 0,
    started = 1,
    continuing = 2,
    jumped = 3,
    tempoChanged = 4,
    realigned = 5 // a small correction, or a loop wrap without a tempo change
};

/** What the clock made of a block. */
struct Report
{
    int blockClass = stopped;
    bool tempoChangedWithJump = false;
    bool anchorRecomputed = false;
    bool wholeSampleMode = false;
    bool onGrid = false, onGridChanged = false;
    bool wrapped = false;          // the clock wrapped at the loop end as the last block ended
    bool hostAtLoopStart = false;
    double anchorPosition = 0.0;
    std::int64_t clockSample = 0;  // at the block start
    double loopOffset = 0.0;       // quarter notes taken by loops since the anchor
    double tickError = std::numeric_limits<double>::quiet_NaN();
};

class Clock
{
public:
    static constexpr double ticksPerQuarterNote = 15360.0;
    static constexpr double originPosition = -40.0;
    /** The farthest sample position from zero a host's transport is taken at,
        2^52 (over three centuries at 384 kHz); a block past it has no sample position. */
    static constexpr std::int64_t farthestSample = std::int64_t { 1 } << 52;

    /** A host's sample position as the clock takes it: a negative one one
        lower, as hosts truncate them toward zero. */
    static std::int64_t takenHostSample (std::int64_t position) noexcept
    {
        return position < 0 ? timing::positionPlus (position, -1) : position;
    }

    void prepare (double sampleRate) noexcept;
    /** Forgets the timeline: the next playing block is a start. */
    void reset() noexcept;

    /** Catches up on the last block, classifies this one, re-anchors when
        needed and takes the block's tempo and loop. */
    Report buffer (const HostBuffer& host) noexcept;

    /** How many of the next count samples lie before the loop end. */
    int samplesUntilWrap (int count) const noexcept;

    /** Moves the clock on by count samples; true when it wrapped at the loop end. */
    bool advance (int count) noexcept;

    /** The position in quarter notes at a clock sample (samples since the anchor). */
    double positionAt (std::int64_t sample) const noexcept;

    /** Walks positions from a clock sample on, each identical to positionAt. */
    PositionLine::Cursor cursorAt (std::int64_t sample) const noexcept { return line.cursorAt (sample); }

    /** Whole samples from position -40 to the given position at that tempo. */
    static std::int64_t sinceOf (double position, double tempo, double sampleRate) noexcept;

    bool isRunning() const noexcept { return initialised; }
    bool isWholeSampleMode() const noexcept { return wholeSampleMode; }
    bool isLooping() const noexcept { return looping; }
    std::int64_t getClockSample() const noexcept { return clockSample; }
    /** The host sample position the clock stands at, which the next block should start at. */
    std::int64_t getExpectedHostSample() const noexcept { return expectedHostSample; }
    double getTempo() const noexcept { return tempo; }

private:
    void reanchor (const HostBuffer& host, std::int64_t hostSample, double hostTick, Report& report) noexcept;
    void takeHostBlock (const HostBuffer& host, std::int64_t hostSample) noexcept;
    void rebuildLine() noexcept;
    double ceilTicksAt (std::int64_t wholeSample) const noexcept;

    double sampleRate = 44100.0;
    double tempo = 120.0;
    double anchorPosition = 0.0;
    double loopStart = 0.0, loopEnd = 0.0;
    LoopOffset loopOffset;

    // Exact tempo: round (BPM x 10000) over 10000, valid for whole-number rates.
    bool exactTempoValid = false;
    std::int64_t tempoNumerator = 0;
    std::int64_t wholeRate = 0;

    std::int64_t clockSample = 0;
    std::int64_t expectedHostSample = 0;
    std::int64_t originOffset = 0;
    std::int64_t loopStartSample = 0, loopEndSample = 0;
    int pendingSamples = 0;

    bool initialised = false;
    bool looping = false;
    bool wrapped = false;
    bool onGridKnown = false;
    bool onGrid = false;
    bool leftGrid = false;
    bool wholeSampleMode = false;

    PositionLine line;
};
} // namespace qv::hostfollowing

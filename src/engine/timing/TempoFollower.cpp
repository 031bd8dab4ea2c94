/*
 * Produces, for each block, a tempo and per-sample beat and host sample positions. They come from
 * a MIDI clock that ticked within half a second, or from the host's tempo and transport through
 * the host-following Clock, or from the last tempo held. run sets up the block's timeline, and
 * fillPositions then walks the samples, feeding timing messages in order and splitting the block
 * where the clock reports the host loop end. The query methods read the arrays run filled, so they
 * answer for the latest block only, and prepare must size those arrays first.
 */
#include "engine/timing/TempoFollower.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::timing
{
namespace
{
constexpr int leastPositionEntries = 8192;
} // namespace

void TempoFollower::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    midiClock.prepare (rate);
    // Blocks longer than this size make run clear positionsPresent, and no per-sample positions
    // are stored for them.
    const auto positions = (size_t) std::max (leastPositionEntries, maximumBlockSize);
    beatPositions.assign (positions, 0.0);
    hostSamplePositions.assign (positions, 0);
}

void TempoFollower::handleTimingMessage (const std::uint8_t* data, int size) noexcept
{
    if (midiClock.handle (data, size, tempo, beatPosition))
        ticked = true;
}

void TempoFollower::run (const juce::MidiBuffer& midi, int numSamples,
                         const juce::Optional<juce::AudioPlayHead::PositionInfo>& host)
{
    const int n = std::max (0, numSamples);
    // Cleared each block, so followsHost and jumpedAtStart stay false unless the host branch below
    // sets them.
    timeline = {};
    timeline.positionsPresent = (size_t) n <= beatPositions.size();
    ticked = false;

    bool hostGivesSamples = false;
    // A present MIDI clock takes priority: the host's tempo is then ignored and the clock's last
    // tempo stands.
    if (! midiClock.isPresent())
    {
        const auto hostBpm = host.hasValue() ? host->getBpm() : juce::Optional<double>();
        // An infinite tempo is no tempo: it would carry every position with it.
        if (hostBpm.hasValue() && *hostBpm > 0.0 && std::isfinite (*hostBpm))
        {
            tempo = *hostBpm;
            source = hostTempo;

            const auto hostBeat = host->getPpqPosition();
            if (host->getIsPlaying() && n >= 1 && hostBeat.hasValue() && std::isfinite (*hostBeat))
            {
                const auto hostBuffer = hostfollowing::HostBuffer::fromPosition (*host, n);
                hostGivesSamples = hostBuffer.samplePositionValid;

                bool discontinuous = false;
                if (clock.isRunning() && hostBuffer.samplePositionValid)
                {
                    // This is compared before clock.buffer moves the expected sample: expected
                    // 1000 with the host at 1000 is continuous, and with the host at 1500 it is
                    // not.
                    discontinuous = hostfollowing::Clock::takenHostSample (hostBuffer.samplePosition) != clock.getExpectedHostSample();
                }

                const auto report = clock.buffer (hostBuffer);
                timeline.followsHost = true;
                // Without host sample positions the base is derived from the beat: beat 2 at 120
                // BPM and 48 kHz gives 2 x 60 / 120 x 48000 = 48000.
                timeline.baseSamplePosition = hostBuffer.samplePositionValid
                                                  ? clock.getExpectedHostSample()
                                                  : (std::int64_t) std::llround (*hostBeat * 60.0 / tempo * sampleRate);
                timeline.jumpedAtStart = report.blockClass == hostfollowing::started
                                         || report.blockClass == hostfollowing::jumped
                                         || report.wrapped || discontinuous;
            }
        }
        else
        {
            source = lastTempo;
        }
    }

    if (! timeline.followsHost && clock.isRunning())
        clock.buffer ({}); // not playing: the clock forgets the timeline

    fillPositions (midi, n, hostGivesSamples);
    // A tick anywhere in the block marks the tempo as the MIDI clock's, even when the host was
    // followed at the block start.
    if (ticked)
        source = midiClockTempo;
}

void TempoFollower::fillPositions (const juce::MidiBuffer& midi, int n, bool hostGivesSamples) noexcept
{
    const bool store = timeline.positionsPresent;
    const bool follows = timeline.followsHost;
    const bool hostSamples = follows && hostGivesSamples;
    const auto base = timeline.baseSamplePosition;

    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();
    const auto handleEventsUpTo = [&] (int i)
    {
        for (; event != lastEvent && (*event).samplePosition <= i; ++event)
            handleTimingMessage ((*event).data, (*event).numBytes);
    };

    int i = 0;
    while (i < n)
    {
        // A chunk ends at the loop end. At least one sample keeps the loop moving even if
        // samplesUntilWrap returns zero.
        const int chunk = follows ? std::max (1, clock.samplesUntilWrap (n - i)) : n;
        const auto chunkStart = follows ? clock.getClockSample() : 0;
        const auto chunkHostSample = follows ? clock.getExpectedHostSample() : 0;
        auto cursor = clock.cursorAt (chunkStart);

        for (int k = 0; k < chunk; ++k, ++i)
        {
            handleEventsUpTo (i);
            const bool recent = midiClock.isPresent();
            // Presence is checked per sample, so a tick arriving mid-block switches the rest of
            // the block to free-running positions.
            if (follows && ! recent)
            {
                beatPosition = cursor.current();
                if (store)
                {
                    beatPositions[(size_t) i] = beatPosition;
                    // Host samples count from the chunk's expected host sample, so after a wrap
                    // they jump back, which jumpBefore detects.
                    hostSamplePositions[(size_t) i] = hostSamples ? chunkHostSample + k : base + i;
                }
            }
            else
            {
                if (store)
                {
                    beatPositions[(size_t) i] = beatPosition;
                    hostSamplePositions[(size_t) i] = base + i;
                }
                // Free-running advance: at 120 BPM and 48 kHz each sample adds 1/24000 of a
                // quarter note.
                beatPosition += tempo / 60.0 / sampleRate;
                if (recent)
                    beatPosition = std::min (beatPosition, midiClock.nextTickBeat()); // never past the next tick
            }
            if (follows)
                cursor.step();
            midiClock.advance();
        }

        // After a wrap the next chunk continues from the loop start.
        if (follows)
            clock.advance (chunk);
    }

    // Events a host placed at or past the block's end still count, at its end.
    if (n >= 1)
        handleEventsUpTo (std::numeric_limits<int>::max());

    if (follows && ! midiClock.isPresent())
        beatPosition = clock.positionAt (clock.getClockSample());
}

std::int64_t TempoFollower::hostSamplePositionAt (int offset) const noexcept
{
    if (timeline.positionsPresent)
        return hostSamplePositions[(size_t) offset];
    // Without stored arrays the positions are assumed to run on from the base by one per sample.
    return timeline.baseSamplePosition + offset;
}

const double* TempoFollower::beatPositionsFrom (int start, int count) const noexcept
{
    const bool fits = timeline.positionsPresent && (size_t) (start + count) <= beatPositions.size();
    // Returns null when the range lies outside what was stored.
    return fits ? beatPositions.data() + start : nullptr;
}

int TempoFollower::jumpBefore (int start, int end) const noexcept
{
    if (! timeline.followsHost || ! timeline.positionsPresent)
        return end;
    // Returns the first sample that is not exactly one past its predecessor, or end when the whole
    // range is contiguous.
    for (int t = start + 1; t < end; ++t)
        if (hostSamplePositions[(size_t) t] != hostSamplePositions[(size_t) t - 1] + 1)
            return t;
    return end;
}

bool TempoFollower::jumpedAt (int start) const noexcept
{
    if (start <= 0 || ! timeline.followsHost || ! timeline.positionsPresent)
        return false;
    return hostSamplePositions[(size_t) start] != hostSamplePositions[(size_t) start - 1] + 1;
}
} // namespace qv::timing

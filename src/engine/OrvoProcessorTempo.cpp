#include "engine/OrvoProcessor.h"

/*  The tempo step of the audio block loop.

    Three sources give the engine its tempo and beat position: MIDI clock
    while a tick arrived within the last half second, else the host's timeline
    when the host gives a tempo above 0, else the last tempo in use (120 BPM
    from construction). While the host plays with a beat position, the
    host-following clock turns it into exact per-sample positions and tells the
    block where the timeline jumped or looped, so that free-running envelopes
    land on the host's phase again. */

namespace
{
constexpr double midiClockTimeoutSeconds = 0.5;
constexpr double ticksPerQuarterNote = 24.0;
constexpr double lowestMidiClockTempo = 20.0;
constexpr double highestMidiClockTempo = 400.0;
constexpr int ticksPerSongPositionUnit = 6; // a sixteenth note

bool isRecent (double samplesSinceTick, double sampleRate) noexcept
{
    return samplesSinceTick < midiClockTimeoutSeconds * sampleRate;
}
} // namespace

void OrvoProcessor::handleTimingMessage (const std::uint8_t* data, int size) noexcept
{
    if (size < 1)
        return;

    const double sr = currentSampleRate;
    switch (data[0])
    {
        case 0xF2: // song position pointer, in sixteenth notes
            if (size >= 3)
            {
                const int p = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);
                // One less than the ticks it names: the next tick counts itself.
                midiClock.tickCount = (std::int64_t) ticksPerSongPositionUnit * p - 1;
                beatPosition = p / 4.0;
            }
            break;

        case 0xFA: // start
            midiClock.tickCount = -1;
            beatPosition = 0.0;
            break;

        case 0xF8: // timing clock
            if (isRecent (midiClock.samplesSinceTick, sr))
            {
                midiClock.tickInterval = midiClock.tickInterval > 0.0
                                             ? 0.9 * midiClock.tickInterval + 0.1 * midiClock.samplesSinceTick
                                             : midiClock.samplesSinceTick;
                if (midiClock.tickInterval > 0.0)
                    tempoInUse = juce::jlimit (lowestMidiClockTempo, highestMidiClockTempo,
                                               60.0 * sr / (ticksPerQuarterNote * midiClock.tickInterval));
            }
            else
            {
                // The first tick after a pause measures nothing yet.
                midiClock.tickInterval = 0.0;
            }
            ++midiClock.tickCount;
            beatPosition = (double) midiClock.tickCount / ticksPerQuarterNote;
            midiClock.samplesSinceTick = 0.0;
            tempoSource.store (2, std::memory_order_relaxed);
            break;

        default:
            break;
    }
}

void OrvoProcessor::runTempoStep (const juce::MidiBuffer& midi, int numSamples)
{
    const int n = std::max (0, numSamples);
    const double sr = currentSampleRate;
    blockTimeline = {};
    blockTimeline.positionsPresent = (size_t) n <= hostBeatPositions.size();

    juce::Optional<juce::AudioPlayHead::PositionInfo> host;
    if (auto* head = getPlayHead())
        host = head->getPosition();

    int source = tempoSource.load (std::memory_order_relaxed);
    bool hostGivesSamples = false;
    if (! isRecent (midiClock.samplesSinceTick, sr))
    {
        const auto hostTempo = host.hasValue() ? host->getBpm() : juce::Optional<double>();
        // An infinite tempo is no tempo: it would carry every position with it.
        if (hostTempo.hasValue() && *hostTempo > 0.0 && std::isfinite (*hostTempo))
        {
            tempoInUse = *hostTempo;
            source = 1;

            const auto hostBeat = host->getPpqPosition();
            if (host->getIsPlaying() && n >= 1 && hostBeat.hasValue() && std::isfinite (*hostBeat))
            {
                const auto hostBuffer = qv::hostfollowing::HostBuffer::fromPosition (*host, n);
                hostGivesSamples = hostBuffer.samplePositionValid;

                bool discontinuous = false;
                if (clock.isRunning() && hostBuffer.samplePositionValid)
                {
                    const auto taken = hostBuffer.samplePosition < 0 ? hostBuffer.samplePosition - 1
                                                                     : hostBuffer.samplePosition;
                    discontinuous = taken != clock.getExpectedHostSample();
                }

                const auto report = clock.buffer (hostBuffer);
                blockTimeline.followsHost = true;
                blockTimeline.baseSamplePosition = hostBuffer.samplePositionValid
                                                       ? clock.getExpectedHostSample()
                                                       : (std::int64_t) std::llround (*hostBeat * 60.0 / tempoInUse * sr);
                blockTimeline.jumpedAtStart = report.blockClass == qv::hostfollowing::started
                                              || report.blockClass == qv::hostfollowing::jumped
                                              || report.wrapped || discontinuous;
            }
        }
        else
        {
            source = 0;
        }
    }
    tempoSource.store (source, std::memory_order_relaxed);

    if (! blockTimeline.followsHost && clock.isRunning())
        clock.buffer ({}); // not playing: the clock forgets the timeline

    fillPositions (midi, n, hostGivesSamples);

    engineBpm.store ((float) tempoInUse, std::memory_order_relaxed);

    if (blockTimeline.jumpedAtStart)
        placeFreeRunnersAt (hostSamplePositionAt (0));
    voiceTempo = tempoInUse;
}

void OrvoProcessor::fillPositions (const juce::MidiBuffer& midi, int n, bool hostGivesSamples) noexcept
{
    const double sr = currentSampleRate;
    const bool store = blockTimeline.positionsPresent;
    const bool follows = blockTimeline.followsHost;
    const bool hostSamples = follows && hostGivesSamples;
    const auto base = blockTimeline.baseSamplePosition;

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
        const int chunk = follows ? std::max (1, clock.samplesUntilWrap (n - i)) : n;
        const auto chunkStart = follows ? clock.getClockSample() : 0;
        const auto chunkHostSample = follows ? clock.getExpectedHostSample() : 0;
        auto cursor = clock.cursorAt (chunkStart);

        for (int k = 0; k < chunk; ++k, ++i)
        {
            handleEventsUpTo (i);
            const bool recent = isRecent (midiClock.samplesSinceTick, sr);
            if (follows && ! recent)
            {
                beatPosition = cursor.current();
                if (store)
                {
                    hostBeatPositions[(size_t) i] = beatPosition;
                    hostSamplePositions[(size_t) i] = hostSamples ? chunkHostSample + k : base + i;
                }
            }
            else
            {
                if (store)
                {
                    hostBeatPositions[(size_t) i] = beatPosition;
                    hostSamplePositions[(size_t) i] = base + i;
                }
                beatPosition += tempoInUse / 60.0 / sr;
                if (recent)
                    // Never run past the next tick.
                    beatPosition = std::min (beatPosition, (double) (midiClock.tickCount + 1) / ticksPerQuarterNote);
            }
            if (follows)
                cursor.step();
            midiClock.samplesSinceTick += 1.0;
        }

        // After a wrap the next chunk continues from the loop start.
        if (follows)
            clock.advance (chunk);
    }

    // Events a host placed at or past the block's end still count, at its end.
    if (n >= 1)
        handleEventsUpTo (std::numeric_limits<int>::max());

    if (follows && ! isRecent (midiClock.samplesSinceTick, sr))
        beatPosition = clock.positionAt (clock.getClockSample());
}

std::int64_t OrvoProcessor::hostSamplePositionAt (int offset) const noexcept
{
    if (blockTimeline.positionsPresent)
        return hostSamplePositions[(size_t) offset];
    return blockTimeline.baseSamplePosition + offset;
}

void OrvoProcessor::placeFreeRunnersAt (std::int64_t hostSamplePosition) noexcept
{
    for (size_t e = 0; e < freeRunners.size(); ++e)
        freeRunners[e].placeAt (envelopeParameters[e], tempoInUse, hostSamplePosition);
}

int OrvoProcessor::timelineJumpBefore (int start, int end) const noexcept
{
    if (! blockTimeline.followsHost || ! blockTimeline.positionsPresent)
        return end;
    for (int t = start + 1; t < end; ++t)
        if (hostSamplePositions[(size_t) t] != hostSamplePositions[(size_t) t - 1] + 1)
            return t;
    return end;
}

void OrvoProcessor::followTimelineJumpAt (int start)
{
    if (start <= 0 || ! blockTimeline.followsHost || ! blockTimeline.positionsPresent)
        return;
    if (hostSamplePositions[(size_t) start] != hostSamplePositions[(size_t) start - 1] + 1)
        placeFreeRunnersAt (hostSamplePositions[(size_t) start]);
}

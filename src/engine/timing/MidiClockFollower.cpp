/*
 * Turns incoming MIDI clock bytes into a tempo and a beat position. handle reads one message,
 * advance counts samples between ticks, and isPresent compares that count with half a second.
 * Start and song position set tickCount one below the tick the next timing tick lands on, so a
 * tick increments first and then derives the beat.
 */
#include "engine/timing/MidiClockFollower.h"

#include <algorithm>

namespace qv::timing
{
namespace
{
constexpr double timeoutSeconds = 0.5;
constexpr double ticksPerQuarterNote = 24.0;
constexpr double lowestTempo = 20.0;
constexpr double highestTempo = 400.0;
constexpr int ticksPerSongPositionUnit = 6; // a sixteenth note
} // namespace

void MidiClockFollower::prepare (double rate) noexcept
{
    sampleRate = rate;
    // The largest double keeps isPresent false until a tick arrives, since it can never be below
    // half a second of samples.
    samplesSinceTick = std::numeric_limits<double>::max();
}

bool MidiClockFollower::isPresent() const noexcept
{
    return samplesSinceTick < timeoutSeconds * sampleRate;
}

double MidiClockFollower::nextTickBeat() const noexcept
{
    // After a start tickCount is -1, so the next tick sits at beat 0; at tickCount 23 it sits at
    // beat 1.0.
    return (double) (tickCount + 1) / ticksPerQuarterNote;
}

bool MidiClockFollower::handle (const std::uint8_t* data, int size, double& tempo, double& beatPosition) noexcept
{
    if (size < 1)
        return false;

    switch (data[0])
    {
        case 0xF2: // song position pointer, in sixteenth notes
            if (size >= 3)
            {
                // Two 7-bit data bytes form a 14-bit count of sixteenths: p = 16 gives tickCount
                // 95, and the next tick makes 96, beat 4.0.
                const int p = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);
                // One less than the ticks it names: the next tick counts itself.
                tickCount = (std::int64_t) ticksPerSongPositionUnit * p - 1;
                beatPosition = p / 4.0;
            }
            return false;

        case 0xFA: // start
            tickCount = -1;
            beatPosition = 0.0;
            return false;

        case 0xF8: // timing clock
            if (isPresent())
            {
                // Each new interval weighs one tenth. At 48 kHz, ticks 1000 samples apart give 60
                // x 48000 / (24 x 1000) = 120 BPM.
                tickInterval = tickInterval > 0.0 ? 0.9 * tickInterval + 0.1 * samplesSinceTick : samplesSinceTick;
                if (tickInterval > 0.0)
                    tempo = std::clamp (60.0 * sampleRate / (ticksPerQuarterNote * tickInterval), lowestTempo, highestTempo);
            }
            else
            {
                // The first tick after a pause measures nothing yet.
                tickInterval = 0.0;
            }
            ++tickCount;
            beatPosition = (double) tickCount / ticksPerQuarterNote;
            samplesSinceTick = 0.0;
            return true;

        default:
            return false;
    }
}
} // namespace qv::timing

#pragma once

#include <cstdint>
#include <limits>

/*  Follows a MIDI clock: 24 timing ticks per quarter note, start, and song
    position pointers. The tempo is the tick interval smoothed over about ten
    ticks, limited to 20-400 BPM; the first tick after a pause measures
    nothing. The clock counts as present while a tick arrived within the last
    half second, and the beat position never runs past the next tick. */
namespace qv::timing
{
class MidiClockFollower
{
public:
    /** Forgets the clock: it is not present until the next tick. */
    void prepare (double sampleRate) noexcept;

    /** Takes one MIDI message. A timing tick sets the tempo and the beat
        position; start and song position set the position the next tick
        counts from. Returns true for a timing tick. */
    bool handle (const std::uint8_t* data, int size, double& tempo, double& beatPosition) noexcept;

    /** A tick arrived within the last half second. */
    bool isPresent() const noexcept;

    /** One sample passes. */
    void advance() noexcept { samplesSinceTick += 1.0; }

    /** The beat position of the next tick, which the position never passes. */
    double nextTickBeat() const noexcept;

private:
    double sampleRate = 44100.0;
    std::int64_t tickCount = 0;
    double tickInterval = 0.0;
    double samplesSinceTick = std::numeric_limits<double>::max();
};
} // namespace qv::timing

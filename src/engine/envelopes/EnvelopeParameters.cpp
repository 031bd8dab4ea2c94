/*
 * Turns one envelope slot's bound parameters into plain Settings. attach binds the pointers once
 * by id, and read loads them with relaxed atomics. settings fills the values, replaces the six
 * times with tempo divisions when sync is on, and applies a voice's matrix values through
 * withStages. isFreeTrapezoid applies the same test that settings uses for its free flag.
 */
#include "engine/envelopes/EnvelopeParameters.h"

#include "matrix/EnvelopeColumns.h"
#include "params/EnvelopeDivisions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace qv::envelope
{
namespace
{
// Truncates a choice parameter's raw value to an index in 0..last, so 7.0 with last 5 gives 5, and
// NaN or infinity gives 0.
int choiceIndex (float value, int last) noexcept
{
    if (! std::isfinite (value))
        return 0;
    return (int) std::clamp (std::trunc (value), 0.0f, (float) last);
}
} // namespace

const std::array<const char*, Parameters::count> Parameters::suffixes {
    "mode", "delay", "attack", "hold", "decay", "sustain", "release", "off", "curve", "attackCurve",
    "sync", "level", "loop", "trigger", "delayDiv", "attackDiv", "holdDiv", "decayDiv", "releaseDiv", "offDiv"
};

void Parameters::attach (juce::AudioProcessorValueTreeState& tree, int index)
{
    const auto prefix = "env" + juce::String (index + 1);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = tree.getRawParameterValue (prefix + suffixes[i]);
}

float Parameters::read (Index index) const noexcept
{
    const auto* value = values[(size_t) index];
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

bool Parameters::isFreeTrapezoid() const noexcept
{
    // The clamp folds any mode value above the last choice into the Trapezoid.
    return choiceIndex (read (mode), modeTrapezoid) == modeTrapezoid && read (trigger) > 0.5f;
}

Settings Parameters::settings (double bpm, const float* stageValues) const noexcept
{
    Settings s;
    s.mode = choiceIndex (read (mode), modeTrapezoid);
    s.delay = read (delay);
    s.attack = read (attack);
    s.hold = read (hold);
    s.decay = read (decay);
    s.sustain = read (sustain);
    s.release = read (release);
    s.off = read (off);
    s.curve = read (curve);
    s.attackCurve = read (attackCurve);

    if (read (sync) > 0.5f)
    {
        // A tempo below 1 bpm counts as 1; at 120 bpm a beat is 0.5 s, so a division worth two
        // quarter notes lasts 1 s. Sustain and the curves are never synced.
        const auto secondsPerBeat = 60.0 / std::max (bpm, 1.0);
        const auto synced = [&] (Index division)
        {
            return (float) (divisionQuarterNotes (read (division)) * secondsPerBeat);
        };
        s.delay = synced (delayDiv);
        s.attack = synced (attackDiv);
        s.hold = synced (holdDiv);
        s.decay = synced (decayDiv);
        s.release = synced (releaseDiv);
        s.off = synced (offDiv);
    }

    // A free envelope always loops, whatever the loop parameter says.
    s.free = s.mode >= modeTrapezoid && read (trigger) > 0.5f;
    s.loop = read (loop) > 0.5f || s.free;
    s.precise = precise;
    return stageValues != nullptr ? withStages (s, stageValues) : s;
}

Settings withStages (Settings s, const float* stageValues) noexcept
{
    using namespace qv::matrix::familycolumns;
    // A value of 0.25 doubles a time and -0.25 halves it; stageValues must hold an entry at each
    // of the seven columns.
    const auto scale = [] (float seconds, float value) { return seconds * std::exp2 (4.0f * value); };
    s.delay = scale (s.delay, stageValues[delayColumn]);
    s.attack = scale (s.attack, stageValues[attackColumn]);
    s.hold = scale (s.hold, stageValues[holdColumn]);
    s.decay = scale (s.decay, stageValues[decayColumn]);
    s.sustain = std::clamp (s.sustain + stageValues[sustainColumn], 0.0f, 1.0f);
    s.release = scale (s.release, stageValues[releaseColumn]);
    s.off = scale (s.off, stageValues[offColumn]);
    return s;
}
} // namespace qv::envelope

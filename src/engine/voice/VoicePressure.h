#pragma once

#include "engine/voice/MidiControllerState.h"

#include <algorithm>

/*  What a voice reads of the MIDI controllers besides the bends: the
    aftertouch and slide it moves towards, shared by the voice's note start
    and its per-sample smoothing so that both aim at the same values. */
namespace qv::voice
{
/** The controllers a voice reads when it has none of its own (a bare test rig). */
inline const MidiControllerState noControllers {};

/** The aftertouch and slide a voice moves towards: under MPE the channel's
    own values add to the master channel's, otherwise the channel pressure or
    the note's polyphonic pressure, whichever is higher. */
struct PressureAndSlide
{
    float aftertouch = 0.0f;
    float slide = 0.0f;
};

inline PressureAndSlide pressureAndSlide (const MidiControllerState& midi, bool member, const MidiControllerState::Channel& own,
                                          int note) noexcept
{
    if (midi.mpeActive)
        return { std::min (midi.channelPressure + (member ? own.pressure : 0.0f), 1.0f),
                 std::min (midi.slide + (member ? own.slide : 0.0f), 1.0f) };
    return { std::max (midi.channelPressure, midi.keyPressure[(size_t) std::clamp (note, 0, 127)]), midi.slide };
}
} // namespace qv::voice

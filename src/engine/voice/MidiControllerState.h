#pragma once

#include <array>

/** The performance values that MIDI sets and the voices and the global
    sources read: bends, pressures, slide and the mod wheel, globally and,
    under MPE, per member channel. Written by the note handler and read by
    the voices on the audio thread only, so plain values suffice. */
struct MidiControllerState
{
    struct Channel
    {
        float bend = 0.0f;     // -1..1
        float pressure = 0.0f; // 0..1
        float slide = 0.0f;    // 0..1
    };

    float globalBend = 0.0f;      // -1..1
    float modWheel = 0.0f;        // 0..1
    float channelPressure = 0.0f; // 0..1
    float slide = 0.0f;           // 0..1, controller 74
    std::array<float, 128> keyPressure {};
    bool sustainDown = false;
    bool mpeActive = false;
    /** Indexed by MIDI channel 1..16; entry 0 is never written. */
    std::array<Channel, 17> channels {};

    /** What a change of the MPE switch clears: every bend, pressure and slide. */
    void clearExpression() noexcept
    {
        globalBend = 0.0f;
        channelPressure = 0.0f;
        slide = 0.0f;
        keyPressure.fill (0.0f);
        channels.fill ({});
    }
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  A busy block of MIDI, the way a host hands a busy session over: notes on
    and off, four controllers (1, 2, 11 and 74), two bends and pressure, each
    block different. Shared by the wrapper-driven test and the host check
    tool, which plays the same session through a built bundle; it needs
    nothing but the framework's MIDI types. */
namespace testsupport
{
inline void fillBusyMidi (juce::MidiBuffer& midi, int block, int blockSize)
{
    const int note = 48 + (block * 7) % 24;
    const int previous = 48 + ((block - 1) * 7 + 24) % 24;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (60 + block % 60)), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, previous), blockSize / 8);
    midi.addEvent (juce::MidiMessage::noteOn (1, note + 12, (juce::uint8) 90), blockSize / 4);
    midi.addEvent (juce::MidiMessage::noteOff (1, previous + 12), blockSize / 2);
    const int sweep = (block * 5) % 128;
    int at = 3;
    for (const int controller : { 1, 2, 11, 74 })
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, (sweep + controller) % 128), at += 40);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 331) % 16384), blockSize / 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 577) % 16384), blockSize * 2 / 3);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, sweep), blockSize - 1);
}
} // namespace testsupport

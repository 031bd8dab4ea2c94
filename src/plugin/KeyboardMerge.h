#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  Merges the on-screen keyboard with a block's MIDI on the audio thread: the
    keyboard's state follows the block's notes, and the keys clicked since the
    last block join the block. The framework's merge reads every event of the
    block as a message of its own, and a message longer than eight bytes (a
    system exclusive) is copied to the heap there. A block that holds one is
    merged in steps instead: the keys clicked are taken from the keyboard,
    the keyboard reads a copy of the block's short events (it looks at notes
    only), and the keys clicked join the block. Both steps use buffers reserved by prepare, so a block of any
    events takes nothing from the heap. A block holding a system exclusive
    and more short events than the copy has room for shows only the first of
    them on the keyboard; every event still plays. Audio thread only, after
    prepare; the keyboard's lock is taken as the framework's merge takes it. */
class KeyboardMerge
{
public:
    /** Room for the short events the keyboard reads in a block that holds a long one. */
    static constexpr int copiedEventRoom = 32768;

    /** Reserves the two buffers; the message thread, before the audio thread runs. */
    void prepare();

    void merge (juce::MidiKeyboardState& keyboard, juce::MidiBuffer& midi, int numSamples);

private:
    static constexpr int longestShortMessage = 3;
    static constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    static constexpr int copiedByteRoom = copiedEventRoom * (eventHeaderBytes + longestShortMessage);
    static constexpr int clickedByteRoom = 4096;

    juce::MidiBuffer shortEvents, clickedKeys;
};

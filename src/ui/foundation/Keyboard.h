#pragma once

#include "JuceIncludes.h"

namespace ui
{
/** The on-screen keyboard: the framework's own in Night and Panel; ivory
    keys, cabinet-black sharps and coral octave buttons in Vintage.

    The framework's keyboard redraws keys played elsewhere (MIDI, the
    computer keyboard, a click) on a 20 Hz clock of its own, from the moment
    it is made, shown or not. An owner with a clock of its own can take that
    over (followOwnersClock, then followKeys on each of its ticks), so the
    framework's timer thread does not wake for it too. Message thread only. */
class Keyboard : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;
    ~Keyboard() override;

    /** Stops the keyboard's own clock: from now on the owner calls followKeys(). */
    void followOwnersClock();
    /** Redraws the keys whose state changed since the last call (one atomic
        test when none did). */
    void followKeys();
    /** Whether the keyboard's own clock runs. */
    bool hasClockOfItsOwn() const;

    // The framework calls these while painting the keyboard.
    void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver, bool isButtonPressed,
                           bool movesOctavesUp) override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
};
} // namespace ui

#pragma once

#include "JuceIncludes.h"

namespace ui
{
/** The on-screen keyboard: the framework's own in Night and Panel; ivory
    keys, cabinet-black sharps and coral octave buttons in Vintage. */
class Keyboard : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;
    ~Keyboard() override;

    // The framework calls these while painting the keyboard.
    void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver, bool isButtonPressed,
                           bool movesOctavesUp) override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
};
} // namespace ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  A text field whose hint ("Search presets") stays in view while the field is
    empty, focused or not. The framework's own hint hides as soon as the field
    takes the keyboard focus, and a field that takes it on opening (the preset
    browser's search) would never show its hint at all. Message thread only. */

namespace ui
{
class HintedTextEditor : public juce::TextEditor
{
public:
    void setHint (const juce::String& text, juce::Colour colour);

    void paintOverChildren (juce::Graphics& g) override;

private:
    juce::String hint;
    juce::Colour hintColour;
};
} // namespace ui

#pragma once

#include "JuceIncludes.h"

namespace ui
{
/*  "Replace Preset?", the framework's OK/Cancel box that asks before a save
    writes over a preset's file. The box sizes itself to its text, up to 70 %
    of the screen, and cannot break a name without blanks: a long name made
    it wider than the editor, with the name's end and its closing quote cut
    off. The name is shortened in its middle instead, as a problem line
    shortens a file's name, as far as needed for the whole box to stand
    within the editor (ui/panel/presets/AlertFit.h). Message thread only. */
namespace replacequestion
{
/** The question about a preset of this name, its name shortened until the
    box is at most `width` wide on a screen `screenWidth` wide. */
juce::String textFor (const juce::String& presetName, int width, int screenWidth);

/** Shows the question over `editor` (the bar's topmost component), fitted
    within it; `answered` receives 1 for "Replace", 0 for "Cancel". */
void show (const juce::String& presetName, juce::Component* editor, juce::ModalComponentManager::Callback* answered);
} // namespace replacequestion
} // namespace ui

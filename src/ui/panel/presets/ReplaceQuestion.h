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
    within the editor. Message thread only. */
namespace replacequestion
{
/** How wide the framework's box is for a title and message with a
    question icon, worked out as the box itself does: the message's width
    sets the width its lines are balanced in, and the box is as wide as the
    lines come out, plus the icon and the margins, 350 at least, and then as
    much wider as the look makes its alert windows. */
int boxWidth (const juce::String& title, const juce::String& message, int screenWidth);

/** The question about a preset of this name, its name shortened until the
    box is at most `width` wide on a screen `screenWidth` wide. */
juce::String textFor (const juce::String& presetName, int width, int screenWidth);

/** Shows the question over `editor` (the bar's topmost component), fitted
    within it; `answered` receives 1 for "Replace", 0 for "Cancel". */
void show (const juce::String& presetName, juce::Component* editor, juce::ModalComponentManager::Callback* answered);
} // namespace replacequestion
} // namespace ui

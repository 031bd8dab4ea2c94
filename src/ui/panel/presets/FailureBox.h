#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/*  The warning box that says why a save, or showing the preset folder, did
    nothing ("Couldn't Save Preset"): the framework's message box, its
    message naming the folder or the file on a line of its own. The box
    breaks its lines at blanks, and balances them: the preset folder's path
    came out broken at the blank in the product's folder name, "Orvo" ending
    one line and "PL-7/Presets" starting the next. A path's blanks are shown
    as blanks that do not break, and a path too long for the box to stand
    within the editor is shortened in its middle ("/home/som...PL-7/Presets"),
    as the replace question shortens a name. Message thread only. */
namespace failurebox
{
/** The path with its blanks as blanks that do not break a line. */
juce::String unbroken (const juce::String& path);

/** The message with each line that is a whole path kept from breaking and
    shortened in its middle until the box is at most `width` wide on a
    screen `screenWidth` wide. Over a component narrower than any box (a
    bare bar), the box is fitted to the screen's share alone. */
juce::String textFor (const juce::String& title, const juce::String& message, int width, int screenWidth);

/** Shows the warning box over `editor` (the bar's topmost component), its
    message fitted within it, with the framework's single OK button;
    `closed` runs when it is dismissed. */
void show (const juce::String& title, const juce::String& message, juce::Component* editor,
           std::function<void()> closed = {});
} // namespace failurebox
} // namespace ui

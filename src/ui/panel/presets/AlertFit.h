#pragma once

#include "JuceIncludes.h"

namespace ui
{
/*  The framework's alert boxes (the replace question, the failure messages)
    size themselves to their text, up to 70 % of the screen, and break their
    lines only at blanks: what is fitted here is fitted as the box itself
    lays out, so that a box stays within the editor it is shown over.
    Message thread only. */
namespace alertfit
{
/** Room left on each side of a box, so that the editor shows round it. */
inline constexpr int editorMargin = 20;

/** How wide the framework's box is for a title and message with an icon,
    worked out as the box itself does: the message's width sets the width
    its lines are balanced in, and the box is as wide as the lines come out,
    plus the icon and the margins, 350 at least, and then as much wider as
    the look makes its alert windows. */
int boxWidth (const juce::String& title, const juce::String& message, int screenWidth);

/** The widest a box may be over an editor `width` wide on a screen
    `screenWidth` wide: wider than the screen's share, the box would cut its
    text off. */
int room (int width, int screenWidth);

/** The width of the screen the component stands on (its own when it stands
    on none). */
int screenWidthAround (juce::Component&);
} // namespace alertfit
} // namespace ui

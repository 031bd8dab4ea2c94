#pragma once

#include "JuceIncludes.h"

#include <optional>

namespace ui::workarea
{
/** The area of the desktop that the window manager leaves free of its own
    panels (a taskbar, a dock), as it publishes it on the root window of an X
    display (`_NET_WORKAREA`, the current desktop's), in the screen's pixels.
    Nothing where no window manager publishes one, where the display cannot
    be opened, off Linux, or where what is published is no area (a line on
    stderr says so).

    The framework (7.0.5) reports each display's whole screen as its user
    area on Linux, so a window fitted to that lies partly under a taskbar.
    This opens a connection of its own (the X library loaded as the framework
    loads it, so nothing links against it) for the one read, on the message
    thread; `displayName` empty: the display the framework uses. */
std::optional<juce::Rectangle<int>> published (const juce::String& displayName = {});

/** What a window may use of `display`: its user area, less what `workArea`
    (as `published` reads it) leaves out; the user area where nothing is
    published or the two do not meet. In the framework's logical pixels,
    like the display's own areas. */
juce::Rectangle<int> freeArea (const juce::Displays::Display& display,
                               std::optional<juce::Rectangle<int>> workArea = published());

/** `freeArea` of the display that holds most of `screenArea`; empty when the
    desktop knows no display. */
juce::Rectangle<int> freeAreaAround (juce::Rectangle<int> screenArea);
} // namespace ui::workarea

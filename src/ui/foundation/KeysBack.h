#pragma once

#include "JuceIncludes.h"

namespace ui
{
/*  Hands the keys back to the editor's window once one of the instrument's
    own windows over it has closed: a dialog, an alert, the file dialog, a
    menu. Each of those is a window of its own that took the window
    system's keyboard focus, and closing it gave the focus to nothing: with
    no window manager (and under some) the editor's window never had it
    again, so Tab and Escape reached nothing until a click, while the
    framework still held the control that had the focus before and its ring
    still showed. The closed window's pixels also stayed on the editor until
    the next key or click repainted it, as the window system's news of what
    it uncovered sat unread.

    The hand-over waits until the closing window is gone (it runs after the
    window's own callbacks, which delete it). The editor's whole window is
    repainted; then, unless another of those windows is open (a question or
    an alert that follows the dialog, which hands the keys back as it
    closes), the window is brought to the front with the keyboard focus and
    the framework's focus goes to `control` (to `fallback` when the control
    has gone or is not showing). Message thread only. */
void giveKeysBack (juce::Component* control, juce::Component& fallback);
} // namespace ui

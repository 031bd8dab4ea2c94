#pragma once

// Running the message loop for a moment, so that posted messages (async
// calls, a button's triggerClick, repaint requests) are handled. Timers are
// not a reason to pump: call their callbacks directly.

#include "JuceIncludes.h"

namespace uirig
{
/** Handles the messages waiting now and those posted within `milliseconds`. */
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Clicks a button as the framework does after a real click (its click
    handler and its attachment run), without a mouse. */
inline void clickButton (juce::Button& button)
{
    button.triggerClick();
    pump();
}
} // namespace uirig

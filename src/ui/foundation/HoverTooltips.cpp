/*
 * Builds the framework's tooltip window on each enter or move over the editor and its children,
 * and lets the timer drop it once the pointer has left or rests with no tip showing.
 */
#include "ui/foundation/HoverTooltips.h"

namespace ui
{
// A 700 ms delay gives restMs 700 + 4 × 123 = 1192 ms.
HoverTooltips::HoverTooltips (juce::Component& editorToWatch, int millisecondsBeforeTipAppears)
    : restMs (millisecondsBeforeTipAppears + 4 * tooltipPollMs), editor (editorToWatch), delay (millisecondsBeforeTipAppears)
{
    pointerIsOver = [&e = editor] { return e.isMouseOverOrDragging (true); };
    editor.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    stopTimer();
    editor.removeMouseListener (this);
    window.reset();
}

void HoverTooltips::keepWindow()
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&editor, delay);
    startTimer (restMs);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&) { keepWindow(); }

void HoverTooltips::mouseMove (const juce::MouseEvent&) { keepWindow(); }

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // A following enter onto a child restarts the timer at restMs, so the window survives.
    if (window != nullptr)
        startTimer (leaveMs);
}

void HoverTooltips::timerCallback()
{
    if (window != nullptr && pointerIsOver() && window->isVisible())
    {
        startTimer (restMs); // a tip shows: it stays until the pointer moves off
        return;
    }
    stopTimer();
    window.reset();
}
} // namespace ui

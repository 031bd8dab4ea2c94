#pragma once

#include "JuceIncludes.h"

#include <functional>
#include <memory>

namespace ui
{
/** The editor's tooltips: the framework's tooltip window, kept only while
    the pointer is over the editor and moving or showing a tip. That window
    polls the pointer every 123 ms for as long as it exists (and makes the
    framework poll the pointer's position every 100 ms for it), so a pointer
    elsewhere, or resting where no tip shows, would cost two clocks for tips
    that cannot appear. A tip that shows stays until the pointer moves off,
    as it always did; the pointer's next move brings the window back.

    Message thread only. A clock of its own runs only while the window
    exists: `restMs` after the last move it asks whether the pointer is still
    over the editor and a tip shows. */
class HoverTooltips : public juce::MouseListener, private juce::Timer
{
public:
    HoverTooltips (juce::Component& editor, int millisecondsBeforeTipAppears);
    ~HoverTooltips() override;

    /** The tooltip window while it is kept, else null. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Drops the window unless the pointer is over the editor with a tip showing. */
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    /** Whether the pointer is over the editor or one of its children (the
        framework's answer unless replaced, as tests do). */
    std::function<bool()> pointerIsOver;

    /** The framework's tooltip window looks at the pointer this often. */
    static constexpr int tooltipPollMs = 123;
    /** How long after the last move the pointer counts as resting: past the
        moment a tip would have appeared (a window made on the move first
        sees the pointer one poll late), with polls to spare. */
    const int restMs;
    /** How soon after a leave the window goes (moving onto a child of the
        editor reports a leave just before the enter). */
    static constexpr int leaveMs = 50;

private:
    void keepWindow();

    juce::Component& editor;
    const int delay;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
} // namespace ui

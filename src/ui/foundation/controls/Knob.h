#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/controls/ModulationTracker.h"

namespace ui
{
/** The editor's rotary control: a slider whose Shift + wheel moves in fixed
    1.5 % steps, carrying the modulation readings its drawing shows. */
class Knob : public juce::Slider
{
public:
    Knob();
    ~Knob() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void startedDragging() override;
    void stoppedDragging() override;

    /** A drag (and so a host gesture) is open on this knob. */
    bool isBeingDragged() const noexcept { return beingDragged; }

    ModulationTracker tracker;

private:
    juce::Time lastWheelTime;
    bool beingDragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** While Shift is held, makes a rotary slider's drag ten times finer; a Shift
    change mid-drag restarts the drag where the pointer is, so the value never
    jumps. One listener serves every knob of every editor. */
class FineDrag : public juce::MouseListener
{
public:
    ~FineDrag() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The slider being dragged, if any (for tests). */
    juce::Slider* draggedSlider() const { return current.getComponent(); }

private:
    // Held weakly: a knob rebuilt mid-drag (a theme change) must not be
    // touched after it is gone.
    juce::Component::SafePointer<juce::Slider> current;
    int savedExtent = 0;
    bool shiftHeld = false;
    bool restarting = false;
};

FineDrag& fineDrag();
} // namespace ui

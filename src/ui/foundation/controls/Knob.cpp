#include "ui/foundation/controls/Knob.h"

#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
bool isRotary (const juce::Slider& s)
{
    const auto style = s.getSliderStyle();
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

juce::Slider* fineDragTarget (const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
    if (slider == nullptr || ! isRotary (*slider) || ! slider->isEnabled())
        return nullptr;
    return slider;
}
} // namespace

Knob::Knob()
{
    tracker.onChange = [this] { repaint(); };
    // The drag popup writes in the tooltip colour the knob finds first; its
    // own, so tooltips keep theirs. Fixed when the panel is built, as every look.
    setColour (juce::TooltipWindow::textColourId, palette().wellText);
}

Knob::~Knob() = default;

void Knob::startedDragging() { beingDragged = true; }
void Knob::stoppedDragging() { beingDragged = false; }

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isShiftDown() || ! isEnabled())
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }

    // Some platforms deliver one wheel event twice.
    if (e.eventTime == lastWheelTime)
        return;
    lastWheelTime = e.eventTime;

    float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (delta == 0.0f)
        return;
    if (wheel.isReversed)
        delta = -delta;

    const double proportion = valueToProportionOfLength (getValue());
    const double next = juce::jlimit (0.0, 1.0, proportion + 0.015 * (double) delta);

    // One gesture per wheel step for a bound parameter.
    const ScopedDragNotification gesture (*this);
    setValue (proportionOfLengthToValue (next), juce::sendNotificationSync);
}

FineDrag::~FineDrag() = default;

void FineDrag::mouseDown (const juce::MouseEvent& e)
{
    auto* slider = fineDragTarget (e);
    if (slider == nullptr || restarting)
        return;

    // A second down without an up keeps the extent it saved first, so the
    // sensitivity is never multiplied twice.
    if (slider != current.getComponent())
    {
        if (auto* previous = current.getComponent())
            previous->setMouseDragSensitivity (savedExtent);
        savedExtent = slider->getMouseDragSensitivity();
    }
    current = slider;
    shiftHeld = e.mods.isShiftDown();
    slider->setMouseDragSensitivity (shiftHeld ? savedExtent * 10 : savedExtent);
}

void FineDrag::mouseDrag (const juce::MouseEvent& e)
{
    auto* slider = fineDragTarget (e);
    if (slider == nullptr || slider != current.getComponent() || restarting || e.mods.isShiftDown() == shiftHeld)
        return;

    restarting = true;
    struct ClearOnExit
    {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } clear { restarting };

    shiftHeld = e.mods.isShiftDown();
    slider->mouseUp (e);
    slider->setMouseDragSensitivity (shiftHeld ? savedExtent * 10 : savedExtent);
    slider->mouseDown (e);
}

void FineDrag::mouseUp (const juce::MouseEvent& e)
{
    if (restarting)
        return;

    // The slider may have been greyed during the drag: it still gets its
    // normal sensitivity back.
    auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
    if (slider == nullptr || slider != current.getComponent())
        return;

    slider->setMouseDragSensitivity (savedExtent);
    current = nullptr;
    shiftHeld = false;
}

FineDrag& fineDrag()
{
    static FineDrag listener;
    return listener;
}
} // namespace ui

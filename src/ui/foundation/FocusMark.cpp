#include "ui/foundation/FocusMark.h"

#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
// Set on every window that keeps a mark: the controls inside it are its to ring.
const juce::Identifier ownMarkProperty { "focusMarkWindow" };
} // namespace

FocusMark::FocusMark (juce::Component& w, int colourId)
    : FocusMark (w, [&w, colourId] { return w.findColour (colourId); }, Rings::everyFocus)
{
}

FocusMark::FocusMark (juce::Component& w, std::function<juce::Colour()> groundColour, Rings r)
    : window (w), ground (std::move (groundColour)), rings (r)
{
    window.getProperties().set (ownMarkProperty, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    if (rings == Rings::keyMovedFocus)
        window.addMouseListener (this, true);
}

FocusMark::~FocusMark()
{
    if (rings == Rings::keyMovedFocus)
        window.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool FocusMark::isWithinWindow (juce::Component& control) const
{
    if (&control == &window)
        return false;
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
    {
        if (c == &window)
            return true;
        if (c->getProperties().contains (ownMarkProperty))
            return false; // an inner window rings it
    }
    return false;
}

void FocusMark::globalFocusChanged (juce::Component* focused)
{
    auto* control = focused != nullptr && isWithinWindow (*focused) ? focused : nullptr;
    // Only the focus the press itself gave goes unringed: once the keys move
    // it on, coming back to the pressed control is the keys' doing too.
    if (focused != clicked.getComponent())
        clicked = nullptr;
    else if (rings == Rings::keyMovedFocus)
        control = nullptr;
    markControl (control);
}

void FocusMark::mouseDown (const juce::MouseEvent&)
{
    // Heard after the pressed control took the focus, before the desktop
    // tells of it.
    clicked = juce::Component::getCurrentlyFocusedComponent();
    markControl (nullptr);
}

void FocusMark::markControl (juce::Component* control)
{
    if (control == marked.getComponent())
        return;
    if (! ringArea().isEmpty())
        window.repaint (ringArea());
    marked = control;
    if (! ringArea().isEmpty())
        window.repaint (ringArea());
}

juce::Rectangle<int> FocusMark::ringArea() const
{
    auto* control = marked.getComponent();
    if (control == nullptr)
        return {};
    for (auto* c = control; c != &window; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return {};

    auto area = window.getLocalArea (control, control->getLocalBounds());
    // An alert window writes a custom component's name in the 14 pixels
    // above it: the ring takes that label in rather than cross its letters.
    if (auto* alert = dynamic_cast<juce::AlertWindow*> (&window); alert != nullptr && control->getName().isNotEmpty())
        for (int i = 0; i < alert->getNumCustomComponents(); ++i)
            if (alert->getCustomComponent (i) == control)
                area.setTop (area.getY() - alertLabelHeight);
    return area.expanded (gap + thickness);
}

void FocusMark::paint (juce::Graphics& g) const
{
    const auto area = ringArea();
    if (area.isEmpty())
        return;
    g.setColour (readableOn (palette().accent, ground(), 3.0));
    const auto half = (float) thickness / 2.0f;
    g.drawRoundedRectangle (area.toFloat().reduced (half), (float) (gap + thickness), (float) thickness);
}
} // namespace ui

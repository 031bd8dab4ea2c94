#include "ui/foundation/FocusMark.h"

#include "ui/foundation/Palette.h"

namespace ui
{
FocusMark::FocusMark (juce::Component& w, int colourId) : window (w), groundColourId (colourId)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusMark::~FocusMark()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusMark::globalFocusChanged (juce::Component* focused)
{
    auto* control = focused;
    while (control != nullptr && control->getParentComponent() != &window)
        control = control->getParentComponent();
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
    if (control == nullptr || ! control->isVisible())
        return {};
    auto area = control->getBounds();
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
    g.setColour (readableOn (palette().accent, window.findColour (groundColourId), 3.0));
    const auto half = (float) thickness / 2.0f;
    g.drawRoundedRectangle (area.toFloat().reduced (half), (float) (gap + thickness), (float) thickness);
}
} // namespace ui

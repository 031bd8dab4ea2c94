#pragma once

#include "JuceIncludes.h"

namespace ui
{
/*  A ring round whichever of a window's controls has the keyboard focus,
    drawn on the window's own ground just outside the control. The
    framework's buttons draw no focus at all, and in an alert window its
    text field shows none and its combo box hardly any, so a player going
    through a dialog with Tab could not see where the keys would go.

    The window owns one and calls paint() from its paintOverChildren(). The
    mark follows the focus through the desktop's focus callback, which the
    framework calls (asynchronously) after every change of keyboard focus,
    and repaints the window where the ring was and where it goes. The ring
    is the accent, made to stand at least 3 to 1 on the window's ground.
    Message thread only. */
class FocusMark : public juce::FocusChangeListener
{
public:
    /** `groundColourId`: the window's colour id for what it fills itself with. */
    FocusMark (juce::Component& window, int groundColourId);
    ~FocusMark() override;

    /** Rings the window's own child that is or holds `focused`; no ring
        when the focus is outside the window's children. */
    void globalFocusChanged (juce::Component* focused) override;

    /** The control the ring is round, or nullptr. */
    juce::Component* getMarked() const noexcept { return marked.getComponent(); }

    void paint (juce::Graphics&) const;

    /** Between the control and the ring, and the ring's width. */
    static constexpr int gap = 2, thickness = 2;
    /** The band above an alert window's named custom component that holds
        its name, which the ring takes in. */
    static constexpr int alertLabelHeight = 14;

private:
    juce::Rectangle<int> ringArea() const;

    juce::Component& window;
    const int groundColourId;
    juce::Component::SafePointer<juce::Component> marked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusMark)
};
} // namespace ui

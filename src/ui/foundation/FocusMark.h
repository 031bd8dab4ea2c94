#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/*  A ring round whichever of a window's controls has the keyboard focus,
    drawn on the window's own ground just outside the control. The
    framework's buttons draw no focus at all, and in an alert window its
    text field shows none and its combo box hardly any, so a player going
    through a dialog, the panel or the preset browser with Tab could not see
    where the keys would go.

    The window owns one and calls paint() from its paintOverChildren(). The
    mark follows the focus through the desktop's focus callback, which the
    framework calls (asynchronously) after every change of keyboard focus,
    and repaints the window where the ring was and where it goes. It rings
    the focused control itself, however deep it sits, unless a window inside
    this one keeps a mark of its own round it (the browser over the panel).
    The ring is the accent, made to stand at least 3 to 1 on the window's
    ground.

    A window that the mouse mostly plays (the panel, the browser) rings only
    a focus the keys moved: a button clicked takes the focus too, and a ring
    left round every key a player clicked would say nothing the click did
    not. A press anywhere in the window takes the ring away until the focus
    moves again. Message thread only. */
class FocusMark : public juce::FocusChangeListener, private juce::MouseListener
{
public:
    enum class Rings
    {
        everyFocus,   ///< wherever the focus goes (a dialog read with the keys)
        keyMovedFocus ///< not the control a press in the window gave the focus to
    };

    /** `groundColourId`: the window's colour id for what it fills itself with. */
    FocusMark (juce::Component& window, int groundColourId);
    /** `ground`: what the window is filled with round its controls. */
    FocusMark (juce::Component& window, std::function<juce::Colour()> ground, Rings);
    ~FocusMark() override;

    /** Rings the focused control when it lies inside the window (and inside
        no window of its own mark within it); no ring otherwise. */
    void globalFocusChanged (juce::Component* focused) override;

    /** The control the ring is round, or nullptr. */
    juce::Component* getMarked() const noexcept { return marked.getComponent(); }
    /** Where the ring is drawn, in the window's coordinates; empty without one. */
    juce::Rectangle<int> ringArea() const;

    void paint (juce::Graphics&) const;

    /** Between the control and the ring, and the ring's width. */
    static constexpr int gap = 2, thickness = 2;
    /** The band above an alert window's named custom component that holds
        its name, which the ring takes in. */
    static constexpr int alertLabelHeight = 14;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void markControl (juce::Component*);
    bool isWithinWindow (juce::Component&) const;

    juce::Component& window;
    const std::function<juce::Colour()> ground;
    const Rings rings;
    juce::Component::SafePointer<juce::Component> marked;
    /** The control a press in the window left the focus on. */
    juce::Component::SafePointer<juce::Component> clicked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusMark)
};
} // namespace ui

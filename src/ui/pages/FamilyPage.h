#pragma once

#include "JuceIncludes.h"

namespace ui
{
/*  The base of the lower-tab pages. A page shows bound controls plus state
    that follows other parameters or live engine values (what is greyed or
    hidden, labels that change with a mode, whether help shows); update()
    re-reads all of it. It runs the moment the page's own visible flag is
    set, so a mode changed while the page was hidden is right before the
    first paint, then every 66 ms for as long as the flag stays set. Only the
    page's own flag counts: the panel shows one page at a time by setting
    each page's flag, so exactly the chosen page polls and a hidden one
    costs nothing.

    Running alone a page keeps its own 66 ms timer, and its live displays
    theirs. Inside a panel, followPanelClock() hands all of them to the
    panel's one clock, which calls panelTick(): each timer of its own woke
    the framework's timer thread once per period, about ten of them thirty
    times a second at rest, most of an idle editor's cost.

    Message thread only; timer period 66 ms (or the panel's clock); no locks
    (update reads parameters and published values through atomics). */
class FamilyPage : public juce::Component, private juce::Timer
{
public:
    static constexpr int pollMilliseconds = 66;

    FamilyPage() = default;

    /** Re-reads what the page depends on and adjusts its controls. Cheap,
        and never changes a parameter. */
    virtual void update() {}

    void visibilityChanged() override;

    /** Whether the page is polling (its own visible flag is set). */
    bool isPolling() const { return panelClock ? isVisible() : isTimerRunning(); }

    /** What the page timer does on each tick; tests call it directly. */
    void timerCallback() override;

    /** Stops the page's own timer and its displays' for good: from now on
        the panel's clock drives them through panelTick(). */
    void followPanelClock();

    /** One tick of the panel's 33 ms clock, `tick` counting them: the
        displays follow every tick, update() every second one (66 ms). A
        hidden page does nothing. */
    void panelTick (unsigned int tick);

protected:
    /** The page's live displays stop their own timers (the panel drives them). */
    virtual void stopDisplayClocks() {}
    /** One 33 ms tick of the page's live displays. */
    virtual void tickDisplays() {}

private:
    bool panelClock = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FamilyPage)
};

/** Styles a page's help line: the text (without notification), top-left,
    the dim text colour, the legend font at 14 px Medium, never squeezed.
    Each step repaints only when it changes something. */
void styleHelp (juce::Label& label, const juce::String& text);

/** Whether a page's help line shows: always, except where the palette
    shows help on request and help is off. */
bool helpLineShown();

/** A colour with red, green and blue multiplied by `factor` (in single
    precision) and truncated, alpha kept: how pages darken an accent into
    their knobs' skirts. */
juce::Colour scaledColour (juce::Colour, float factor);

/** Gives a knob its skirt (the "skirtColour" property the knob drawing
    reads) and repaints it. */
void setSkirtColour (juce::Slider& knob, juce::Colour skirt);
} // namespace ui

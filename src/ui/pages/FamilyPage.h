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

    Message thread only; timer period 66 ms; no locks (update reads
    parameters and published values through atomics). */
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
    bool isPolling() const { return isTimerRunning(); }

    /** What the page timer does on each tick; tests call it directly. */
    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FamilyPage)
};

/** Styles a page's help line: the text (without notification), top-left,
    the dim text colour, the legend font at 14 px Medium, never squeezed.
    Each step repaints only when it changes something. */
void styleHelp (juce::Label& label, const juce::String& text);

/** Whether a page's help line shows: always, except in Vintage with help off. */
bool helpLineShown();

/** A colour with red, green and blue multiplied by `factor` (in single
    precision) and truncated, alpha kept: how pages darken an accent into
    their knobs' skirts. */
juce::Colour scaledColour (juce::Colour, float factor);

/** Gives a knob its skirt (the "skirtColour" property the knob drawing
    reads) and repaints it. */
void setSkirtColour (juce::Slider& knob, juce::Colour skirt);
} // namespace ui

#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/controls/BoundControls.h"

#include <array>
#include <memory>

namespace ui
{
/*  The panel block that sets the two per-voice filters and how they meet:
    three rows, FILTER 1, FILTER 2 and ROUTING, each a selector at the left
    and a row of knobs (the routing row also holds the filter-wide character
    knobs and the era). A filter switched Off greys its four knobs; the
    selectors are never greyed, so a filter can always be switched back on.

    Message thread only; a 100 ms timer for the section's whole life (it is
    cheap: two parameter reads), run once at construction so the greying is
    right before the first paint; no locks. */
class FilterSection : public juce::Component, private juce::Timer
{
public:
    static constexpr int pollMilliseconds = 100;

    explicit FilterSection (juce::AudioProcessorValueTreeState& tree);
    ~FilterSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Greys the knobs of a filter that is Off; tests call it directly. */
    void timerCallback() override;
    /** Stops the section's own timer: a panel calls timerCallback() on its clock. */
    void followPanelClock() { stopTimer(); }

    juce::AudioProcessorValueTreeState& tree;
    std::array<std::unique_ptr<AttachedChoice>, 2> types;
    std::array<std::unique_ptr<LabelledKnob>, 2> cutoffs, resonances, drives, morphs;
    AttachedChoice routing;
    LabelledKnob balance, characterDrive, characterDrift, characterAge, era;

private:
    std::array<juce::Rectangle<int>, 3> headerAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterSection)
};
} // namespace ui

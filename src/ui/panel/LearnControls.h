#pragma once

#include "JuceIncludes.h"
#include "state/midi/MidiLearn.h"

#include <functional>
#include <vector>

/*  The panel's side of MIDI learn: the MIDI LEARN switch that arms and
    disarms learning, the status line that tells the player what to do next
    (shown in place of the subtitle), and the arrow that lists the mappings
    for removal. Learning itself, its flags and the mappings live in
    qv::MidiLearn, so they outlive a panel rebuilt for a new theme; these
    controls only mirror them. Message thread only; the panel's 33 ms clock
    calls tick(). Reading the status takes MIDI learn's mappings lock for a
    string copy (never held by the audio thread). */
class LearnControls
{
public:
    using Mapping = qv::MidiLearn::Mapping;

    static constexpr int clearAllItem = 10000;
    static constexpr juce::uint32 statusShownMs = 2999;

    LearnControls (qv::MidiLearn&, juce::AudioProcessor&, const juce::AudioProcessorValueTreeState&);

    /** Keeps the switch in step with MIDI learn's flag and works out the
        status line; true when the line changed (the caller repaints it). */
    bool tick();

    /** The line shown instead of the subtitle; empty shows the subtitle. */
    const juce::String& statusText() const noexcept { return status; }

    /** The menu of the current mappings in key order, each item's id its
        place in `listed` plus one, and "Clear all mappings" last. */
    juce::PopupMenu buildMappingsMenu (std::vector<Mapping>& listed) const;

    /** Acts on a menu choice against the list the menu showed: 0 does
        nothing, an entry removes that controller, clearAllItem removes
        every mapping; each of these then saves the mappings file. */
    static void applyMappingsChoice (qv::MidiLearn&, const std::vector<Mapping>& listed, int choice);

    /** Shows the mappings menu at the arrow; the choice is applied only if
        the arrow (and so its panel) still exists when the menu closes. */
    void showMappingsMenu();

    /** The millisecond clock the status line is aged by (tests replace it). */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    juce::TextButton learnButton { "MIDI LEARN" };
    juce::ArrowButton mappingsArrow;

private:
    juce::String promptFor (int pendingParameter) const;

    qv::MidiLearn& midiLearn;
    juce::AudioProcessor& processor;
    const juce::AudioProcessorValueTreeState& tree;
    juce::String status;
};

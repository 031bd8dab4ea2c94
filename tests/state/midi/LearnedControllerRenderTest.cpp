/*
 * Checks that a controller mapped through restored state changes a playing note from the exact
 * sample it arrives at, and that ids the instrument refuses never enter the mapping table. Two
 * processors are set up identically: one gets the MIDI and the other serves as the reference. Any
 * difference between their renders therefore comes from the controller.
 */
#include <gtest/gtest.h>

#include "state/automation/ControlRenderRig.h"

namespace learned_controller_render_test
{

using namespace controlrender;

namespace
{
// Wraps one channel, controller and id entry in the tree shape that restoreFrom reads.
juce::ValueTree mappingOf (int channel, int cc, const char* id)
{
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    mappings.appendChild (juce::ValueTree ("MAPPING", { { "channel", channel }, { "cc", cc }, { "param", id } }), nullptr);
    return mappings;
}
} // namespace

TEST (LearnedControllers, MappedControllerChangesTheSoundFromItsSample)
{
    OrvoProcessor played, reference;
    for (auto* p : { &played, &reference })
    {
        p->midiLearn.restoreFrom (mappingOf (3, 7, "level"));
        prepare (*p);
        // Zero latency keeps output sample n aligned with MIDI sample n, so the first difference
        // can be compared with the event's offset.
        ASSERT_EQ (p->getLatencySamples(), 0);
        playNote (*p);
    }

    // The controller arrives at sample 100, among other messages.
    juce::MidiBuffer midi;
    // Controller 9 has no mapping, so the earlier event at sample 40 must leave the output equal
    // to the reference.
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 9, 10), 40);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 0), 100);
    const auto withController = render (played, midi);
    const auto without = render (reference);

    EXPECT_EQ (firstDifference (withController, without), 100);
    EXPECT_EQ (played.parameters.getRawParameterValue ("level")->load(), -60.0f);

    // Each later block sounds quieter than the reference.
    const auto quiet = render (played), loud = render (reference);
    const auto peak = [] (const std::vector<float>& x)
    {
        float m = 0.0f;
        for (const float v : x)
            m = std::max (m, std::abs (v));
        return m;
    };
    EXPECT_LT (peak (quiet), peak (loud) * 0.1f);
    EXPECT_GT (peak (loud), 0.0f);
}

TEST (LearnedControllers, RefusedIdsCannotBeMappedInTheInstrument)
{
    OrvoProcessor processor;
    processor.midiLearn.restoreFrom (mappingOf (1, 20, "live"));
    // Restoring a mapping to a refused id leaves the table empty, yet the state still gets a
    // MIDI_MAPPINGS child.
    EXPECT_TRUE (processor.midiLearn.getMappings().empty());
    EXPECT_EQ (processor.midiLearn.getRefusedIds(), juce::StringArray ({ "limiter", "live" }));
    // The saved state carries what the table holds.
    EXPECT_TRUE (processor.parameters.state.getChildWithName ("MIDI_MAPPINGS").isValid());
}

} // namespace learned_controller_render_test

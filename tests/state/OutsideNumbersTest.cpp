/*
 * Feeds numbers that a naive parse would misread into saved states and presets, and checks the
 * value each one ends up as. For each entry of valueCases, a freshly saved document is reparsed
 * and one PARAM's value attribute is replaced. The document is restored into a new processor whose
 * parameter was first moved to 0.37, and the raw value is compared with the bound or zero that
 * expectedValue picks. The last test edits pin depths, root view fields, MIDI mappings and the
 * seed in the same way, and checks each document with its own lambda. Standard error is captured
 * around each restore and inspected only where a warning is expected.
 */
#include <gtest/gtest.h>

#include "state/SavedStateRig.h"
#include "state/presets/PresetRig.h"

namespace outside_numbers_test
{

using staterig::blockOf;
using staterig::restore;
using staterig::saveOf;
using staterig::textOf;

/*  Numbers in a saved state or a preset that the framework's own parser
    reads wrongly (or with undefined behaviour): an exponent of ten digits,
    the most negative whole number, a whole number past 32 bits. Each must
    be taken from its true size: above a parameter's range is its top, below
    is its bottom, a tiny number is 0. */

namespace
{
using OutsidePresets = presetrig::UserPresetFolder;

// Reads the parameter in its own units rather than normalised, through the atomic the value tree
// state keeps for it. The id must name an existing parameter.
float raw (OrvoProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Supplies the bounds that expectedValue chooses between.
const juce::NormalisableRange<float>& rangeOf (OrvoProcessor& processor, const char* id)
{
    return processor.parameters.getParameter (id)->getNormalisableRange();
}

// One edited value: the parameter id, the exact text written into its value attribute, and what it
// must read as.
struct ValueCase
{
    const char* id;
    const char* text;
    enum { top, bottom, zero } expected;
};

// Huge positive exponents must read as the top of the range and huge negative ones as the bottom,
// while tiny magnitudes of either sign read as 0. Exponents of different lengths cover both a
// merely large number and one whose exponent itself is long.
const ValueCase valueCases[] = {
    { "decay", "1e3908266067", ValueCase::top },
    { "decay", "1e400", ValueCase::top },
    { "decay", "1e99999999999999999999999", ValueCase::top },
    { "pan", "-1e400", ValueCase::bottom },
    { "pan", "-1e3908266067", ValueCase::bottom },
    { "pan", "1e-400", ValueCase::zero },
    { "pan", "-1e-3908266067", ValueCase::zero },
};

// For example, {"pan", "-1e400", bottom} yields rangeOf(pan).start, and either "1e-400" case
// yields 0.0f.
float expectedValue (OrvoProcessor& processor, const ValueCase& c)
{
    const auto& range = rangeOf (processor, c.id);
    return c.expected == ValueCase::top ? range.end : c.expected == ValueCase::bottom ? range.start : 0.0f;
}
} // namespace

TEST (OutsideNumbers, ASavedValuePastTheDoublesRangeIsTakenFromItsTrueSize)
{
    // Saved once; each case below starts again from this unedited text.
    OrvoProcessor source;
    const auto text = textOf (saveOf (source));
    for (const auto& c : valueCases)
    {
        // Reparsed on every pass so that one case's edit never carries into the next.
        const auto xml = juce::parseXML (text);
        auto* child = xml->getChildByAttribute ("id", c.id);
        ASSERT_NE (child, nullptr);
        child->setAttribute ("value", c.text);
        // With host removed, the edited value attribute is all that is left for this parameter.
        child->removeAttribute ("host");

        OrvoProcessor processor;
        // Moving the parameter off its default first means a restore that ignored the value leaves
        // 0.37 and fails, instead of passing because the default happens to equal a bound.
        processor.parameters.getParameter (c.id)->setValueNotifyingHost (0.37f);
        testing::internal::CaptureStderr();
        restore (processor, blockOf (xml->toString()));
        const juce::String said (testing::internal::GetCapturedStderr());
        // Streaming the id and text names the failing case, since the loop has no SCOPED_TRACE.
        EXPECT_EQ (raw (processor, c.id), expectedValue (processor, c)) << c.id << " = " << c.text;
        // Past the range it is a value the parameter cannot hold, and says so.
        if (c.expected != ValueCase::zero)
        {
            // Only the start of the warning and its fixed middle wording are pinned, so the quoted
            // value and the tail may vary.
            EXPECT_TRUE (said.startsWith ("Quorvane: a saved value of " + juce::String (c.id) + " (")
                         && said.contains (") is one the parameter cannot hold; it reads "))
                << c.text << ": " << said;
        }
    }
}

// The same cases, but through the preset loader instead of a state restore.
TEST_F (OutsidePresets, APresetValuePastTheDoublesRangeIsTakenFromItsTrueSize)
{
    for (const auto& c : valueCases)
    {
        // Clears the user folder so the single preset written below is the only one present.
        folder().deleteRecursively();
        writePreset ("case", {}, "<PARAM id=\"" + juce::String (c.id) + "\" value=\"" + c.text + "\"/>");
        OrvoProcessor processor;
        processor.parameters.getParameter (c.id)->setValueNotifyingHost (0.37f);
        testing::internal::CaptureStderr();
        // Loads by index presetrig::factoryCount, where the one user preset written is expected to
        // sit.
        ASSERT_TRUE (processor.presets.loadPreset (presetrig::factoryCount));
        // The captured output is discarded, because only the resulting value is checked here.
        testing::internal::GetCapturedStderr();
        // The parameter was set to 0.37 above, so a load that skipped the value cannot pass by
        // accident.
        EXPECT_EQ (raw (processor, c.id), expectedValue (processor, c)) << c.id << " = " << c.text;
    }
}

TEST (OutsideNumbers, PinsMappingsAndViewFieldsAreTakenFromTheirTrueSize)
{
    OrvoProcessor source;
    // The source and destination handles are captured by the lambdas below and used both to set
    // and to read the pins.
    const auto& layout = source.pins.getLayout();
    const auto vel = layout.findSource ("vel");
    const auto level = layout.findDestination ("exclevel");
    // The two calls differ only in the first argument, so the saved document holds two distinct
    // value strings for replace to target.
    source.pins.setPin (false, vel, level, 0.5f);
    source.pins.setPin (true, vel, level, 0.25f);
    const auto text = textOf (saveOf (source));
    // Guards the replace calls below, which would silently change nothing if either string were
    // absent.
    ASSERT_TRUE (text.contains ("value=\"0.5\"") && text.contains ("value=\"0.25\""));

    struct Case
    {
        const char* name;
        juce::String document;
        std::function<void (OrvoProcessor&)> check;
    };
    // Returns the saved text with the given root attributes overwritten, parsing afresh on each
    // call.
    const auto withRoot = [&text] (std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        const auto xml = juce::parseXML (text);
        for (const auto& [name, value] : attributes)
            xml->setAttribute (name, value);
        return xml->toString();
    };
    // Replaces all mappings with one odd mapping followed by a valid one (channel 2, cc 7, decay).
    // The checks expect exactly the valid one, which shows the odd one is dropped without losing
    // its neighbour.
    const auto withMapping = [&text] (const char* channel, const char* cc)
    {
        const auto xml = juce::parseXML (text);
        xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
        auto* mappings = xml->createNewChildElement ("MIDI_MAPPINGS");
        auto* odd = mappings->createNewChildElement ("MAPPING");
        odd->setAttribute ("channel", channel);
        odd->setAttribute ("cc", cc);
        odd->setAttribute ("param", "level");
        auto* fine = mappings->createNewChildElement ("MAPPING");
        fine->setAttribute ("channel", 2);
        fine->setAttribute ("cc", 7);
        fine->setAttribute ("param", "decay");
        return xml->toString();
    };
    // Each case pairs an edited document with its check. The last case expects the most negative
    // seed to read as 1.
    const Case cases[] = {
        { "pin depths past the double's range", text.replace ("value=\"0.5\"", "value=\"1e3908266067\"").replace ("value=\"0.25\"", "value=\"-1e400\""),
          [&] (OrvoProcessor& p)
          {
              // Depths past the double's range land on the pin bounds of 1 and -1.
              EXPECT_EQ (p.pins.getPin (false, vel, level), 1.0f);
              EXPECT_EQ (p.pins.getPin (true, vel, level), -1.0f);
          } },
        { "a page number past 32 bits is the last page", withRoot ({ { "uiMatrixPage", "4294967297" }, { "uiLowerTab", "-9223372036854775808" } }),
          [] (OrvoProcessor& p)
          {
              // 4294967297 is 2^32 + 1. Kept at its true size it lies past the last page and reads
              // as page 3; cut to 32 bits it would read as page 1.
              EXPECT_EQ (p.view.matrixPage.load(), 3);
              EXPECT_EQ (p.view.lowerTab.load(), 0);
          } },
        { "a flag of the most negative whole number is set", withRoot ({ { "uiPerform", "-9223372036854775808" }, { "uiMatrixEditB", "4294967296" } }),
          [] (OrvoProcessor& p)
          {
              // Any nonzero value sets a flag. 4294967296 is 2^32, which cut to 32 bits would be 0
              // and therefore false.
              EXPECT_TRUE (p.view.perform.load());
              EXPECT_TRUE (p.view.matrixEditB.load());
          } },
        { "a channel past 32 bits is no channel", withMapping ("4294967297", "7"),
          [] (OrvoProcessor& p)
          {
              // A channel of 2^32 + 1 cut to 32 bits would become 1, a plausible channel, yet only
              // the decay mapping may remain.
              EXPECT_EQ (p.midiLearn.getMappings(), (std::vector<qv::MidiLearn::Mapping> { { 2, 7, "decay" } }));
          } },
        { "the most negative controller is no controller", withMapping ("1", "-9223372036854775808"),
          [] (OrvoProcessor& p)
          {
              EXPECT_EQ (p.midiLearn.getMappings(), (std::vector<qv::MidiLearn::Mapping> { { 2, 7, "decay" } }));
          } },
        { "the most negative seed", withRoot ({ { "projectSeed", "-9223372036854775808" } }),
          [] (OrvoProcessor& p) { EXPECT_EQ (p.projectSeed.load(), 1u); } },
    };

    for (const auto& c : cases)
    {
        // Labels any failure inside c.check with the case's name.
        SCOPED_TRACE (c.name);
        OrvoProcessor processor;
        // Warnings are captured so they stay out of the log, and are then discarded unread.
        testing::internal::CaptureStderr();
        restore (processor, blockOf (c.document));
        testing::internal::GetCapturedStderr();
        c.check (processor);
    }
}

} // namespace outside_numbers_test

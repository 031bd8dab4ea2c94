/*
 * Pins down the factory preset table: its counts, categories and the parameters each preset sets.
 * Loading any preset must set every preset-held parameter and matrix pin exactly while leaving
 * other parameters untouched. Choice values must read back as the intended labels. The expected
 * pin and choice tables below are the reference the loaded processor is compared with.
 */
#include <gtest/gtest.h>

#include "state/presets/FactoryPresets.h"
#include "state/presets/InstrumentConfig.h"
#include "state/presets/PresetRig.h"

#include <set>

namespace factory_presets_test
{

using namespace presetrig;

namespace
{
// a and b are the depths for the matrix's two sides; equal values mean the preset used one depth
// for both.
struct ExpectedPin
{
    const char* preset;
    const char* source;
    const char* destination;
    float a, b;
};

// The pins each factory preset sets; every other cell stays at its default.
const ExpectedPin expectedPins[] {
    { "Ladder Bass", "env1", "f1cutoff", 0.45f, 0.45f },
    { "Ladder Bass", "vel", "f1cutoff", 0.15f, 0.15f },
    { "Resonant Pluck", "env1", "f1cutoff", 0.5f, 0.5f },
    { "Resonant Pluck", "key", "f1cutoff", 0.4f, 0.4f },
    { "Legato Lead", "at", "f1cutoff", 0.3f, 0.3f },
    { "Vowel Strings", "env1", "f1morph", 1.0f, 1.0f },
    { "Comb Drone", "key", "f1cutoff", 0.4f, 0.4f },
    { "Joystick Morph", "joyx", "morph", 0.5f, 0.5f },
    { "Joystick Morph", "key", "brightness", 0.0f, 0.3f },
    { "Joystick Morph", "vel", "f1cutoff", 0.2f, 0.5f },
    { "Joystick Morph", "macro1", "pickpos", 0.0f, 0.6f },
    { "Joystick Morph", "joyy", "f1cutoff", 0.3f, -0.3f },
    { "Wheel Swell", "wheel", "f1cutoff", 0.45f, 0.45f },
    { "Wheel Swell", "at", "brightness", 0.3f, 0.3f },
};

// index is the raw value stored in the preset; text is the label the parameter shows for it.
struct ExpectedChoice
{
    const char* preset;
    const char* id;
    int index;
    const char* text;
};

// The choice each choice value names, as the parameter reads it out.
const ExpectedChoice expectedChoices[] {
    { "Steel String", "unison", 1, "2" },
    { "Harpsichord", "unison", 1, "2" },
    { "Koto", "bendRange", 4, "5" },
    { "Koto", "dlDivL", 6, "1/8 D" },
    { "Koto", "dlDivR", 8, "1/4" },
    { "Hammered Dulcimer", "unison", 2, "3" },
    { "Muted Pluck", "dlDivL", 5, "1/8" },
    { "Muted Pluck", "dlDivR", 6, "1/8 D" },
    { "Mbira", "f1type", 2, "State Variable" },
    { "Ladder Bass", "voiceMode", 1, "Mono" },
    { "Ladder Bass", "env1mode", 0, "AD" },
    { "Rubber Bass", "voiceMode", 2, "Legato" },
    { "Rubber Bass", "f1type", 2, "State Variable" },
    { "Resonant Pluck", "env1mode", 0, "AD" },
    { "Resonant Pluck", "dlDivL", 6, "1/8 D" },
    { "Resonant Pluck", "dlDivR", 8, "1/4" },
    { "Legato Lead", "voiceMode", 2, "Legato" },
    { "Legato Lead", "unison", 2, "3" },
    { "Legato Lead", "dlDivL", 6, "1/8 D" },
    { "Legato Lead", "dlDivR", 8, "1/4" },
    { "Vowel Strings", "f1type", 4, "Formant" },
    { "Vowel Strings", "env1mode", 5, "Trapezoid" },
    { "Vowel Strings", "chVoices", 1, "4" },
    { "Early Digital", "dlDivL", 5, "1/8" },
    { "Early Digital", "dlDivR", 6, "1/8 D" },
    { "Comb Drone", "f1type", 3, "Comb" },
    { "Octave Echoes", "dlTransform", 1, "Pitch" },
    { "Octave Echoes", "dlDivL", 6, "1/8 D" },
    { "Octave Echoes", "dlDivR", 8, "1/4" },
    { "Prism Plucks", "dlSync", 0, "Free" },
    { "Backwards Garden", "dlTransform", 3, "Reverse" },
    { "Backwards Garden", "dlDivL", 11, "1/2" },
    { "Backwards Garden", "dlDivR", 11, "1/2" },
    { "Shifting Stairs", "dlTransform", 2, "Shift" },
    { "Shifting Stairs", "dlDivL", 5, "1/8" },
    { "Shifting Stairs", "dlDivR", 6, "1/8 D" },
    { "Sympathetic Space", "rvTune", 1, "Notes" },
    { "Barberpole Strings", "unison", 2, "3" },
    { "Barberpole Strings", "flMode", 2, "Barberpole Up" },
    { "Tremolo Twang", "htMode", 0, "Odd / Even" },
    { "Tremolo Twang", "htSync", 1, "Sync" },
    { "Tremolo Twang", "htDivision", 6, "1/8 D" },
    { "Step Pulse", "trShape", 1, "Steps" },
    { "Step Pulse", "trDivision", 13, "1 bar" },
    { "Step Pulse", "trStereo", 3, "3:2" },
    { "Step Pulse", "dlDivL", 6, "1/8 D" },
    { "Step Pulse", "dlDivR", 8, "1/4" },
};

// Linear search by name, returning -1 when no preset has it.
int indexOf (const juce::String& name)
{
    const auto& table = strings::factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return (int) i;
    return -1;
}
} // namespace

TEST (FactoryPresets, TableHoldsTwentyEightPresetsInTheirCategories)
{
    const auto& table = strings::factoryPresets();
    ASSERT_EQ (table.size(), 28u);
    // The first entry is Init and the last is Wheel Swell, so reordering shows up here too.
    EXPECT_EQ (table.front().name, "Init");
    EXPECT_EQ (table.back().name, "Wheel Swell");

    std::map<juce::String, int> perCategory;
    std::set<juce::String> names, ids;
    size_t values = 0, pins = 0;
    OrvoProcessor processor;
    const auto& config = processor.presets.getConfig();
    for (const auto& preset : table)
    {
        names.insert (preset.name);
        ++perCategory[preset.category];
        // Every preset's category must be one of the configured categories.
        const auto known = std::any_of (config.categories.begin(), config.categories.end(),
                                        [&] (const auto& c) { return c.id == preset.category; });
        EXPECT_TRUE (known) << preset.name;

        std::set<juce::String> inPreset;
        for (const auto& [id, value] : preset.values)
        {
            // insert returns false on a repeat, catching a preset that sets the same id twice.
            EXPECT_TRUE (inPreset.insert (id).second) << preset.name << " sets " << id << " twice";
            EXPECT_TRUE (strings::presetHoldsParameter (id)) << id;
            ids.insert (id);
        }
        values += preset.values.size();

        EXPECT_TRUE (preset.extras.hasType (qv::presets::extrasType));
        EXPECT_EQ (preset.extras.getNumProperties(), 0);
        const auto matrix = preset.extras.getChildWithName (qv::matrix::PinState::treeType);
        if (matrix.isValid())
            pins += (size_t) matrix.getChildWithName ("A").getNumChildren();
    }
    EXPECT_EQ (names.size(), 28u);
    // Fixed totals across all 28 presets: 367 values over 70 distinct ids, and 14 pins, the number
    // of rows in expectedPins.
    EXPECT_EQ (values, 367u);
    EXPECT_EQ (ids.size(), 70u);
    EXPECT_EQ (pins, 14u);
    EXPECT_EQ (pins, std::size (expectedPins));
    // The counts add up to 28: 1 + 6 + 5 + 3 + 2 + 6 + 3 + 2.
    const std::map<juce::String, int> expectedCounts { { "init", 1 }, { "strings", 6 }, { "plucks", 5 }, { "basses", 3 },
                                                       { "leads", 2 }, { "pads", 6 }, { "rhythmic", 3 }, { "expressive", 2 } };
    EXPECT_EQ (perCategory, expectedCounts);
}

TEST (FactoryPresets, EachLoadsBitExactOverADisturbedStateAndLeavesThePerformanceSwitches)
{
    OrvoProcessor processor;
    const auto& table = strings::factoryPresets();
    const auto& layout = processor.pins.getLayout();

    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& preset = table[(size_t) i];
        SCOPED_TRACE (preset.name);
        // disturb leaves recorded points and a non-default effects order; both are asserted so the
        // reset checks after loading mean something.
        disturb (processor);
        ASSERT_GE (processor.recorder.pointCount.load(), 2);
        ASSERT_NE (processor.fxChain.orderToString(), "ht,tr,ch,fl,dl,rv");
        std::map<juce::String, std::pair<float, float>> switches;
        // Parameters not held by presets are recorded in both normalised and raw form before
        // loading.
        for (auto* q : allParameters (processor))
            if (! heldByPresets (q->paramID))
                switches[q->paramID] = { q->getValue(), raw (processor, q->paramID) };

        testing::internal::CaptureStderr();
        processor.setCurrentProgram (i);
        // Loading must print nothing to stderr.
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

        EXPECT_EQ (processor.getCurrentProgram(), i);
        EXPECT_EQ (processor.presets.getCurrentName(), preset.name);
        EXPECT_EQ (processor.presets.getCurrentCategory(), preset.category);
        // The preset name is also stored as a property of the saved state.
        EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString(), preset.name);
        // No ids were reported as problems during the load.
        EXPECT_TRUE (processor.presets.getProblemIds().isEmpty());

        std::map<juce::String, float> listed (preset.values.begin(), preset.values.end());
        for (auto* q : allParameters (processor))
        {
            const auto& id = q->paramID;
            if (! heldByPresets (id))
            {
                // Parameters not held by presets must keep the exact bits they had before loading.
                EXPECT_TRUE (sameBits (q->getValue(), switches[id].first)) << id;
                EXPECT_TRUE (sameBits (raw (processor, id), switches[id].second)) << id;
            }
            else if (const auto found = listed.find (id); found != listed.end())
            {
                // Listed parameters get the preset's value exactly, both raw and in normalised
                // form.
                EXPECT_TRUE (sameBits (raw (processor, id), found->second)) << id << " reads " << raw (processor, id);
                EXPECT_TRUE (sameBits (q->getValue(), q->convertTo0to1 (found->second))) << id;
            }
            else
            {
                // Held parameters that the preset does not list go back to their defaults.
                EXPECT_TRUE (sameBits (raw (processor, id), qv::params::defaultRealValue (*q))) << id;
                EXPECT_TRUE (sameBits (q->getValue(), q->getDefaultValue())) << id;
            }
        }

        // Every matrix cell is checked. It holds its layout default unless expectedPins names this
        // preset, source and destination, in which case it holds that row's A and B depths.
        for (int s = 0; s < layout.numSources(); ++s)
            for (int d = 0; d < layout.numDestinations(); ++d)
            {
                float a = layout.defaultDepthOf (s, d), b = a;
                for (const auto& pin : expectedPins)
                    if (preset.name == pin.preset && layout.findSource (pin.source) == s && layout.findDestination (pin.destination) == d)
                        a = pin.a, b = pin.b;
                // getPin(false, …) reads side A and getPin(true, …) reads side B, matching the a
                // and b of the pin rows.
                EXPECT_EQ (processor.pins.getPin (false, s, d), a) << s << " " << d;
                EXPECT_EQ (processor.pins.getPin (true, s, d), b) << s << " " << d;
            }

        // Loading clears the recorder and restores the default effects order.
        EXPECT_EQ (processor.recorder.pointCount.load(), 0);
        EXPECT_EQ (processor.fxChain.orderToString(), "ht,tr,ch,fl,dl,rv");
    }
}

TEST (FactoryPresets, ChoiceValuesNameTheirChoices)
{
    OrvoProcessor processor;
    for (const auto& expected : expectedChoices)
    {
        SCOPED_TRACE (juce::String (expected.preset) + " " + expected.id);
        // Presets are looked up by name, so the table's order can change without breaking these
        // rows.
        const auto index = indexOf (expected.preset);
        ASSERT_GE (index, 0);
        processor.setCurrentProgram (index);
        auto& q = parameter (processor, expected.id);
        // A choice parameter's raw value is its index.
        EXPECT_EQ (raw (processor, expected.id), (float) expected.index);
        EXPECT_EQ (q.getCurrentValueAsText(), expected.text);
    }
}

} // namespace factory_presets_test

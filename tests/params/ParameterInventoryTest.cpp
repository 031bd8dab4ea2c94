/*
 * Checks the processor's parameter tree against the table instrumentparams::rows. The tree must
 * hold the listed ids, in the listed order, with no duplicates. Each parameter's name, flags,
 * range, default and kind-specific details must match its row, and its readout must match the one
 * the row names. Every default must also survive a trip through its own readout text and through a
 * host's 0..1 position.
 */
#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "params/ExactFloat.h"
#include "params/Readouts.h"
#include "params/InstrumentParameterTable.h"

#include <cstring>
#include <map>
#include <set>

namespace parameter_inventory_test
{

namespace
{
// Table texts are UTF-8 bytes, so they are decoded as UTF-8 to compare against the parameter's
// names and choices.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Compares floats by bit pattern, so a default or skew that is one ulp off fails.
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

using ReadoutFunction = juce::String (*) (float, int);

// Maps a readout name, as a row writes it, to its function, so the text a parameter shows can be
// compared with the function's own. Built once, on first use.
const std::map<std::string, ReadoutFunction>& readoutsByName()
{
    using namespace qv::params;
    static const std::map<std::string, ReadoutFunction> readouts {
        { "percentText", percentText }, { "bipolarPercentText", bipolarPercentText },
        { "millisecondsText", millisecondsText }, { "secondsText", secondsText },
        { "decibelsText", decibelsText }, { "panText", panText }, { "twoDecimals", twoDecimals },
        { "centsText", centsText }, { "wholeCentsText", wholeCentsText }, { "hertzText", hertzText },
        { "rateText", rateText }, { "frequencyText", frequencyText }, { "followerTimeText", followerTimeText },
        { "signedSemitonesText", signedSemitonesText }, { "signedHertzText", signedHertzText },
        { "signedWholeSemitonesText", signedWholeSemitonesText },
    };
    return readouts;
}

class ParameterInventory : public ::testing::Test
{
protected:
    OrvoProcessor processor;

    // A parameter that is not ranged becomes a null entry here. The order test checks for these,
    // so that the other tests do not need to.
    std::vector<juce::RangedAudioParameter*> treeOrder() const
    {
        std::vector<juce::RangedAudioParameter*> result;
        for (auto* p : processor.getParameters())
            result.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
        return result;
    }
};

TEST_F (ParameterInventory, TreeHoldsExactlyTheListedIdsInOrder)
{
    const auto tree = treeOrder();
    std::vector<juce::String> expected;
    for (const auto& row : instrumentparams::rows)
        expected.push_back (row.id);

    // The count is pinned, so adding or removing a row means updating it here on purpose.
    ASSERT_EQ (expected.size(), 238u);
    EXPECT_EQ (tree.size(), expected.size());

    // The set catches duplicate ids, and the two loops below check each id in both directions,
    // listed against tree and tree against listed.
    std::set<juce::String> inTree;
    for (size_t i = 0; i < tree.size(); ++i)
    {
        ASSERT_NE (tree[i], nullptr) << "parameter " << i << " is not a ranged parameter";
        EXPECT_TRUE (inTree.insert (tree[i]->paramID).second) << "duplicate id " << tree[i]->paramID;
    }

    const std::set<juce::String> listed (expected.begin(), expected.end());
    for (const auto& id : expected)
        EXPECT_TRUE (inTree.count (id) == 1) << "missing: " << id;
    for (const auto& id : inTree)
        EXPECT_TRUE (listed.count (id) == 1) << "not listed: " << id;

    // Bounded by the shorter list, so a size mismatch already reported does not index past either
    // end.
    for (size_t i = 0; i < std::min (tree.size(), expected.size()); ++i)
        EXPECT_EQ (tree[i]->paramID, expected[i]) << "position " << i << " should hold " << expected[i];
}

TEST_F (ParameterInventory, EveryParameterMatchesItsRow)
{
    for (const auto& row : instrumentparams::rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = processor.parameters.getParameter (row.id);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getName (256), utf8 (row.name));
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->isAutomatable(), row.automatable);
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        // Skew is compared bitwise, since a skew computed slightly differently would shift every
        // position.
        EXPECT_EQ (bitsOf (range.skew), bitsOf (row.skew)) << "skew " << range.skew << " vs " << row.skew;
        EXPECT_FALSE (range.symmetricSkew);

        const auto* raw = processor.parameters.getRawParameterValue (row.id);
        ASSERT_NE (raw, nullptr);
        // The raw value the engine reads must start bit-exact at the row's default.
        EXPECT_EQ (bitsOf (raw->load()), bitsOf (row.defaultValue))
            << "raw default " << raw->load() << " vs " << row.defaultValue;

        // 'F' and 'S' rows are exact floats, 'S' exactly when the readout is secondsText. 'C' rows
        // are choices and 'B' rows are on/off parameters.
        switch (row.kind)
        {
            case 'F':
            case 'S':
            {
                auto* exact = dynamic_cast<qv::params::ExactFloat*> (parameter);
                ASSERT_NE (exact, nullptr);
                EXPECT_EQ (bitsOf (exact->getDefaultRealValue()), bitsOf (row.defaultValue));
                EXPECT_EQ (bitsOf (exact->getExactValue()), bitsOf (row.defaultValue));
                EXPECT_EQ (exact->getNumSteps(), std::numeric_limits<int>::max());
                EXPECT_EQ (row.kind == 'S', std::string (row.readout) == "secondsText");

                // The parameter shows its values through the readout its row
                // names; the pick position's own readout is checked with the
                // typed-text cases.
                const auto found = readoutsByName().find (row.readout);
                // A readout missing from the map may only be "pickPosition". Any other unknown
                // name fails.
                if (found == readoutsByName().end())
                {
                    EXPECT_EQ (std::string (row.readout), "pickPosition");
                    break;
                }
                // Six positions, both ends among them, must each show the same text as the named
                // readout applied to the real value.
                for (float position : { 0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f })
                {
                    EXPECT_EQ (exact->getText (position, 0),
                               found->second (exact->convertFrom0to1 (position), 0))
                        << "at " << position;
                }
                break;
            }
            case 'C':
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                juce::StringArray texts;
                for (const auto* text : row.choices)
                    texts.add (utf8 (text));
                EXPECT_EQ (choice->choices, texts);
                // For a choice, the row's default holds the index of the default choice, as a
                // float.
                EXPECT_EQ (choice->getIndex(), (int) row.defaultValue);
                break;
            }
            case 'B':
            {
                auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameter);
                ASSERT_NE (toggle, nullptr);
                // An on/off row's default counts as on when it is above 0.5.
                EXPECT_EQ (toggle->get(), row.defaultValue > 0.5f);
                break;
            }
            default:
                FAIL() << "unknown kind";
        }
    }
}
} // namespace

namespace
{
// Every default can be typed back from its own readout and survives a trip
// through a host's 0..1 position: exactly where the parameter has a step,
// to the same readout where it is continuous.
TEST_F (ParameterInventory, DefaultsSurviveTextAndPositionRoundTrips)
{
    // Exact floats are checked against their declared real default. Where they have a step, both
    // round trips must give its bits back; where they are continuous, only the same readout is
    // required. Other parameters must give back the exact default value.
    for (auto* parameter : treeOrder())
    {
        SCOPED_TRACE (parameter->paramID);
        const auto defaultPosition = parameter->getDefaultValue();
        const auto defaultValue = parameter->convertFrom0to1 (defaultPosition);
        const auto text = parameter->getText (defaultPosition, 0);
        const auto hasStep = parameter->getNormalisableRange().interval > 0.0f;

        float fromText = parameter->convertFrom0to1 (parameter->getValueForText (text));
        float fromPosition = parameter->convertFrom0to1 (parameter->convertTo0to1 (defaultValue));

        if (auto* exact = dynamic_cast<qv::params::ExactFloat*> (parameter))
        {
            const auto declared = exact->getDefaultRealValue();
            // Reads the text straight to a real value, skipping the 0..1 quantisation that the
            // generic path above would add.
            fromText = exact->getRealValueForText (text);
            fromPosition = exact->convertFrom0to1 (exact->convertTo0to1 (declared));
            EXPECT_EQ (exact->getText (exact->convertTo0to1 (fromText), 0), text);
            EXPECT_EQ (exact->getText (exact->convertTo0to1 (fromPosition), 0), text);
            if (hasStep)
            {
                EXPECT_EQ (bitsOf (fromText), bitsOf (declared));
                EXPECT_EQ (bitsOf (fromPosition), bitsOf (declared));
            }
        }
        else
        {
            EXPECT_EQ (fromText, defaultValue);
            EXPECT_EQ (fromPosition, defaultValue);
        }
    }
}
} // namespace

} // namespace parameter_inventory_test

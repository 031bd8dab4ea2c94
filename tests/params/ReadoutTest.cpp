#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "params/ExactFloat.h"
#include "params/ReadoutReader.h"
#include "params/Readouts.h"

namespace readout_test
{

namespace
{
using Range = juce::NormalisableRange<float>;
using ReadoutFunction = juce::String (*) (float, int);

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

TEST (Readouts, PrintValuesWithTheirUnits)
{
    using namespace qv::params;
    struct Case
    {
        ReadoutFunction readout;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { percentText, 0.5f, "50%" },
        { percentText, 0.125f, "12%" },          // exact half goes to the even neighbour
        { percentText, 0.135f, "14%" },
        { bipolarPercentText, -0.4f, "-40%" },
        { bipolarPercentText, -0.004f, "0%" },    // rounds to 0: no sign
        { bipolarPercentText, 0.25f, "+25%" },
        { millisecondsText, 2.5f, "2.5 ms" },
        { millisecondsText, 9.96f, "10.0 ms" },
        { millisecondsText, 375.0f, "375 ms" },
        { secondsText, 0.3f, "300 ms" },
        { secondsText, 0.9996f, "1000 ms" },
        { secondsText, 4.0f, "4.00 s" },
        { decibelsText, -10.0f, "-10.0 dB" },
        { decibelsText, 0.0f, "0.0 dB" },
        { panText, 0.0f, "C" },
        { panText, -0.004f, "C" },
        { panText, -0.35f, "L35" },
        { panText, 1.0f, "R100" },
        { twoDecimals, 0.5f, "0.50" },
        { twoDecimals, -1.0f, "-1.00" },
        { centsText, 12.0f, "12.0 ct" },
        { wholeCentsText, 25.4f, "25 ct" },
        { hertzText, 5.5f, "5.50 Hz" },
        { rateText, 4.0f, "4.00 Hz" },
        { rateText, 12.5f, "12.5 Hz" },
        { frequencyText, 632.4f, "632 Hz" },
        { frequencyText, 999.7f, "1000 Hz" },    // still below 1 kHz
        { frequencyText, 1000.0f, "1.00 kHz" },
        { frequencyText, 20000.0f, "20.00 kHz" },
        { followerTimeText, 0.005f, "5.0 ms" },
        { followerTimeText, 0.15f, "150 ms" },
        { followerTimeText, 1.2f, "1.20 s" },
        { signedSemitonesText, 7.0f, "+7.00 st" },
        { signedSemitonesText, -3.5f, "-3.50 st" },
        { signedSemitonesText, 0.0f, "0.00 st" },
        { signedHertzText, 50.0f, "+50.0 Hz" },
        { signedHertzText, 0.01f, "+0.0 Hz" },    // the sign follows the value, not the rounding
        { signedWholeSemitonesText, 12.0f, "+12 st" },
        { signedWholeSemitonesText, 0.0f, "0 st" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.readout (c.value, 0), juce::String (c.text)) << "value " << c.value;
}

// Typed text on the instrument's own parameters: the real value it gives,
// and that a host's typed text lands where the readout says.
class TypedText : public ::testing::Test
{
protected:
    OrvoProcessor processor;

    qv::params::ExactFloat& parameter (const char* id)
    {
        auto* p = dynamic_cast<qv::params::ExactFloat*> (processor.parameters.getParameter (id));
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

TEST_F (TypedText, ReadsBackThroughTheReadout)
{
    struct Case
    {
        const char* id;
        float current;
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        // percent
        { "brightness", 0.2f, "50", 0.5f },
        { "brightness", 0.2f, "50%", 0.5f },
        { "brightness", 0.2f, "  50 %  ", 0.5f },
        { "brightness", 0.2f, "50,0", 0.5f },
        // seconds: the unit on show decides what a bare number means
        { "decay", 4.0f, "500ms", 0.5f },
        { "decay", 4.0f, "2 s", 2.0f },
        { "decay", 4.0f, "2000 ms", 2.0f },
        { "decay", 4.0f, "2", 2.0f },
        { "decay", 0.3f, "2", 0.05f },            // 2 ms, clamped to the start
        { "env1attack", 0.5f, "250 ms", 0.25f },
        { "env1attack", 0.5f, "0", 0.001f },
        { "env1hold", 0.5f, "0", 0.0f },
        // frequency: Hz and kHz
        { "f1cutoff", 20000.0f, "440 Hz", 440.0f },
        { "f1cutoff", 20000.0f, "2.5 khz", 2500.0f },
        { "f1cutoff", 1000.0f, "440", 20000.0f }, // read in kHz, clamped to the end
        // a unit the readout never prints
        { "trSmooth", 2.0f, "0.01 s", 10.0f },
        { "fol1attack", 0.005f, "0.2 s", 0.2f },
        // pan: words and sides
        { "pan", 0.0f, "C", -0.004999995f },       // the first sampled value that reads C
        { "pan", 0.0f, "L30", -0.3f },
        { "pan", 0.0f, "r 30", 0.3f },
        { "pan", 0.0f, "30", 0.3f },
        { "pan", 0.0f, "-30", -0.3f },
        { "pan", -0.5f, "30", -0.3f },            // the side on show
        // pick position
        { "pickPosition", 0.3f, "off", 0.0f },
        { "pickPosition", 0.0f, "20", 0.2f },
        // decimal steps
        { "dlPitch", 0.0f, "7.004", 7.0f },
        { "dlPitch", 0.0f, "7.006", 7.01f },
        { "dlPitch", 0.0f, "+7 st", 7.0f },
        { "dlPitch", 0.0f, "\xe2\x88\x92" "3.5", -3.5f }, // typographic minus
        { "rvShimmerPitch", 0.0f, "5.4", 5.0f },
        // decibels, plain numbers
        { "level", -10.0f, "-6 dB", -6.0f },
        { "joyX", 0.0f, "0.5", 0.5f },
        { "flFeedback", 0.5f, "-25%", -0.25f },
        // beyond the range: clamped to the nearer end, then snapped
        { "brightness", 0.2f, "150%", 1.0f },
        { "dlPitch", 0.0f, "-30", -24.0f },
        { "rvShimmerPitch", 0.0f, "13.7", 12.0f },
        { "vibRate", 5.5f, "1", 3.0f },
        // unreadable: the value stays
        { "brightness", 0.2f, "1/4", 0.2f },
        { "brightness", 0.2f, "abc", 0.2f },
        { "brightness", 0.2f, "", 0.2f },
        { "brightness", 0.2f, "   ", 0.2f },
        { "brightness", 0.2f, "1e3", 0.2f },
        { "brightness", 0.2f, "5 ms", 0.2f },      // a unit with no link to percent
        { "pan", 0.0f, "x30", 0.0f },              // a side no readout shows
        { "pan", 0.0f, "centre", 0.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        SCOPED_TRACE (juce::String (c.id) + " \"" + utf8 (c.typed) + "\"");

        p.setValueNotifyingHost (p.convertTo0to1 (c.current));
        const auto current = p.getExactValue();
        const auto expected = c.expected == c.current ? current : c.expected;

        EXPECT_EQ (p.getRealValueForText (utf8 (c.typed)), expected);

        // Through a host: the text becomes a position, the position a value
        // that reads like the one typed.
        p.setValueNotifyingHost (p.getValueForText (utf8 (c.typed)));
        EXPECT_EQ (p.getCurrentValueAsText(), p.getText (p.convertTo0to1 (expected), 0));
    }

    // A number past the double's range is beyond the range's end, not 0.
    const auto digits = juce::String::repeatedString ("9", 400);
    EXPECT_EQ (parameter ("brightness").getRealValueForText (digits + "%"), 1.0f);
    EXPECT_EQ (parameter ("pan").getRealValueForText ("L" + digits), -1.0f);
    EXPECT_EQ (parameter ("decay").getRealValueForText (digits + " s"), parameter ("decay").getNormalisableRange().end);
}

TEST_F (TypedText, PickPositionReadsOffOnlyAtZero)
{
    auto& pick = parameter ("pickPosition");
    const std::pair<float, const char*> cases[] = { { 0.0f, "Off" }, { 0.004f, "0%" }, { 0.2f, "20%" }, { 0.5f, "50%" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (pick.getText (pick.convertTo0to1 (value), 0), juce::String (text)) << value;
}

TEST_F (TypedText, ChoicesAndSwitchesReadTheirTexts)
{
    auto& tree = processor.parameters;
    struct Case
    {
        const char* id;
        const char* typed;
        float index;
    };
    const Case cases[] = {
        { "htStereo", "180\xc2\xb0", 1.0f },
        { "trStereo", "2:1", 5.0f },
        { "env1attackDiv", "1/16 T", 2.0f },
        { "env1attackDiv", "32 bars", 19.0f },
        { "unison", "8", 7.0f },
        { "mpe", "On", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = tree.getParameter (c.id);
        p->setValueNotifyingHost (p->getValueForText (utf8 (c.typed)));
        EXPECT_EQ (tree.getRawParameterValue (c.id)->load(), c.index);
        EXPECT_EQ (p->getCurrentValueAsText(), utf8 (c.typed));
    }
}

// The reader on ranges and readouts the instrument does not have.
TEST (ReadoutReaderTest, InvertsReadoutsOfEveryShape)
{
    const auto gainInDecibels = [] (float v, int)
    {
        return qv::params::fixedDecimals (20.0 * std::log10 ((double) v), 1) + " dB";
    };
    const auto alwaysOff = [] (float, int) { return juce::String ("Off"); };

    struct Case
    {
        const char* what;
        qv::params::Readout readout;
        Range range;
        float current;
        const char* typed;
        const char* readsAs;   // the readout of the value read back
    };
    const Case cases[] = {
        { "seconds shown only in ms", qv::params::secondsText, Range (0.0f, 0.5f), 0.1f, "0.2 s", "200 ms" },
        { "not proportional: bisection", gainInDecibels, Range (0.001f, 1.0f), 0.5f, "-6 dB", "-6.0 dB" },
        { "not proportional, bare number", gainInDecibels, Range (0.001f, 1.0f), 0.5f, "-20", "-20.0 dB" },
        { "no number anywhere", alwaysOff, Range (0.0f, 1.0f), 0.25f, "5", "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        qv::params::ReadoutReader reader (c.readout, c.range);
        const auto value = reader.read (c.typed, c.current);
        EXPECT_EQ (c.readout (value, 0), juce::String (c.readsAs)) << value;
    }

    // The bisection lands in the middle of the values that print the number.
    qv::params::ReadoutReader reader (gainInDecibels, Range (0.001f, 1.0f));
    const auto middle = reader.read ("-6 dB", 0.5f);
    const auto low = std::pow (10.0, -6.05 / 20.0), high = std::pow (10.0, -5.95 / 20.0);
    EXPECT_NEAR (middle, (low + high) / 2.0, 1.0e-6);
}

TEST (ReadoutReaderTest, LearnsUnitsOnceWithExactScales)
{
    qv::params::ReadoutReader reader (qv::params::panText, Range (-1.0f, 1.0f));
    const auto& table = reader.learnt();

    ASSERT_EQ (table.units.size(), 2u);
    EXPECT_EQ (table.units[0].prefix, "l");
    EXPECT_EQ (table.units[0].scale, -0.01);
    EXPECT_EQ (table.units[1].prefix, "r");
    EXPECT_EQ (table.units[1].scale, 0.01);
    EXPECT_TRUE (table.units[0].linear && table.units[1].linear);
    ASSERT_EQ (table.words.size(), 1u);
    EXPECT_EQ (table.words[0].text, "c");
    EXPECT_EQ (&reader.learnt(), &table);

    // Two threads typing into a fresh parameter at once learn one table.
    qv::params::ReadoutReader shared (qv::params::secondsText, Range (0.05f, 60.0f, 0.0f, 0.254852712f));
    float first = 0.0f, second = 0.0f;
    std::thread a ([&] { first = shared.read ("250 ms", 4.0f); });
    std::thread b ([&] { second = shared.read ("250 ms", 4.0f); });
    a.join();
    b.join();
    EXPECT_EQ (first, 0.25f);
    EXPECT_EQ (second, 0.25f);
    EXPECT_EQ (shared.learnt().units.size(), 2u);
}
} // namespace

} // namespace readout_test

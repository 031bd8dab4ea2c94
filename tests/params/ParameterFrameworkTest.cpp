/*
 * Tests the parameter framework in two parts. The first finds the decimal step of a range's
 * interval and rebuilds the range so that snapping lands on the float nearest each decimal, while
 * keeping the declared range. The second is a fixture that fills a Builder with two exact
 * continuous parameters, a choice and an on/off, then wraps them in a SmallParameterTree. Those
 * tests cover the ExactFloat defaults, writeExactDefaults, snapping of host positions, and
 * restoreExactValue, which writes a saved value only when the parameter can hold it exactly.
 */
#include <gtest/gtest.h>

#include "params/Builder.h"
#include "params/DecimalSteps.h"
#include "params/ExactValues.h"
#include "params/Readouts.h"
#include "params/SmallParameterTree.h"

#include <cmath>
#include <cstring>

namespace parameter_framework_test
{

namespace
{
using Range = juce::NormalisableRange<float>;

// Float comparisons go through the bit pattern, so a one-ulp drift or a changed sign of zero
// fails.
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

// Which decimal step a range gets, and where it snaps a value.
TEST (ParameterFramework, DecimalStepsSnapInDecimal)
{
    struct Case
    {
        const char* what;
        Range range;
        // The step as a fraction, so that 0.25 is 25/100 and 0.005 is 5/1000.
        int numerator, denominator; // 0, 0: range kept as it is
        float input, snapped;
    };
    // 7.004 snaps down to 7.0, and 7.005 rounds up to 7.01. A third has no finite decimal, so no
    // step is found, the range is kept, and 0.3 snaps to 1/3.
    const Case cases[] = {
        { "hundredths, just below half a step", Range (-24.0f, 24.0f, 0.01f), 1, 100, 7.004f, 7.0f },
        { "hundredths, half a step rounds up", Range (-24.0f, 24.0f, 0.01f), 1, 100, 7.005f, 7.01f },
        { "quarters need hundredths", Range (0.0f, 10.0f, 0.25f), 25, 100, 3.13f, 3.25f },
        { "tenths from a negative start", Range (-1.0f, 1.0f, 0.1f), 1, 10, -0.34f, -0.3f },
        { "thousandths", Range (0.0f, 1.0f, 0.005f), 5, 1000, 0.0126f, 0.015f },
        { "beyond the end clamps", Range (-24.0f, 24.0f, 0.01f), 1, 100, 30.0f, 24.0f },
        { "whole interval kept", Range (-12.0f, 12.0f, 1.0f), 0, 0, 3.4f, 3.0f },
        { "continuous kept", Range (0.0f, 1.0f), 0, 0, 0.123456f, 0.123456f },
        { "a third has no decimal form", Range (0.0f, 1.0f, 1.0f / 3.0f), 0, 0, 0.3f, 1.0f / 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto step = qv::params::findDecimalStep (c.range.interval);
        const auto rebuilt = qv::params::withDecimalSteps (c.range);

        // With no decimal step, the rebuilt range must snap exactly as the original does.
        if (c.denominator == 0)
        {
            EXPECT_FALSE (step.has_value());
            EXPECT_EQ (rebuilt.snapToLegalValue (c.input), c.range.snapToLegalValue (c.input));
        }
        else
        {
            ASSERT_TRUE (step.has_value());
            EXPECT_EQ (step->numerator, c.numerator);
            EXPECT_EQ (step->denominator, c.denominator);
        }

        // The snapped value is the float nearest the decimal, not one drifted off it.
        EXPECT_EQ (bitsOf (rebuilt.snapToLegalValue (c.input)), bitsOf (c.snapped))
            << rebuilt.snapToLegalValue (c.input);

        // Controls still see the range as declared, and its own 0..1 mapping.
        EXPECT_EQ (rebuilt.start, c.range.start);
        EXPECT_EQ (rebuilt.end, c.range.end);
        EXPECT_EQ (rebuilt.interval, c.range.interval);
        EXPECT_EQ (rebuilt.skew, c.range.skew);
        // The 0..1 mapping must be unchanged, or saved host positions would move.
        EXPECT_EQ (rebuilt.convertTo0to1 (c.snapped), c.range.convertTo0to1 (c.snapped));
    }
}

// A continuous parameter as a host sees it, and writing saved values back.
class ExactParameters : public ::testing::Test
{
protected:
    // Returns the builder so that it can fill host in its initialiser. The builder is declared
    // before host, so it is already constructed when filled runs.
    static qv::params::Builder& filled (qv::params::Builder& builder)
    {
        builder.add ("pitch", "Pitch", Range (-24.0f, 24.0f, 0.01f), 7.0f, qv::params::signedSemitonesText);
        builder.addSeconds ("time", "Time", Range (0.05f, 60.0f, 0.0f, 0.254852712f), 4.0f);
        builder.addChoice ("shape", "Shape", { "A", "B", "C" }, 1);
        builder.addBool ("on", "On", true);
        return builder;
    }

    qv::params::Builder builder;
    SmallParameterTree host { filled (builder) };
    juce::AudioProcessorValueTreeState& tree = host.tree;

    // Only "pitch" and "time" are added as ExactFloat parameters, so only those ids are passed
    // here.
    qv::params::ExactFloat& exact (const char* id)
    {
        return *dynamic_cast<qv::params::ExactFloat*> (tree.getParameter (id));
    }

    // The raw value is the atomic that the tree keeps for the engine to read.
    float raw (const char* id) { return tree.getRawParameterValue (id)->load(); }
};

TEST_F (ExactParameters, NewParameterStartsAtItsDefault)
{
    for (const char* id : { "pitch", "time" })
    {
        SCOPED_TRACE (id);
        auto& p = exact (id);
        EXPECT_EQ (p.getDefaultValue(), p.getValue());
        EXPECT_EQ (bitsOf (p.getExactValue()), bitsOf (p.getDefaultRealValue()));
        // The largest int as a step count means a host sees these parameters as continuous, even
        // though pitch declares a step of one hundredth.
        EXPECT_EQ (p.getNumSteps(), std::numeric_limits<int>::max());
        EXPECT_FALSE (p.isDiscrete());
        EXPECT_TRUE (p.isAutomatable());
    }
}

TEST_F (ExactParameters, ExactDefaultsReplaceTheTreesRoundTrip)
{
    // The declared defaults must land bit-exact in the raw values, as 7.0 and 4.0, not as what a
    // trip through 0..1 would give.
    qv::params::writeExactDefaults (tree);
    EXPECT_EQ (bitsOf (raw ("pitch")), bitsOf (7.0f));
    EXPECT_EQ (bitsOf (raw ("time")), bitsOf (4.0f));
    EXPECT_EQ (raw ("shape"), 1.0f);
    EXPECT_EQ (raw ("on"), 1.0f);
}

TEST_F (ExactParameters, HostPositionShowsTheSnappedValue)
{
    auto& pitch = exact ("pitch");
    // Over the 48-semitone range, 0.00004 moves pitch by about 0.0019 semitones, off any hundredth
    // step.
    const auto position = pitch.convertTo0to1 (7.0f) + 0.00004f; // lands between two hundredths
    pitch.setValueNotifyingHost (position);

    const auto snapped = pitch.getExactValue();
    // The stored exact value must already be a legal step: snapping it again must change no bit.
    EXPECT_EQ (bitsOf (snapped), bitsOf (pitch.getNormalisableRange().snapToLegalValue (snapped)));
    EXPECT_EQ (pitch.getText (position, 0), qv::params::signedSemitonesText (snapped));
    EXPECT_EQ (bitsOf (raw ("pitch")), bitsOf (snapped));
}

TEST_F (ExactParameters, RestoreWritesOnlyValuesTheParameterCanHold)
{
    struct Case
    {
        const char* id;
        float value;
        bool restored;
    };
    const Case cases[] = {
        { "pitch", -24.0f, true },
        { "pitch", 24.0f, true },
        { "pitch", 7.01f, true },
        { "pitch", 7.005f, false },  // between two legal steps
        { "pitch", 24.5f, false },
        { "pitch", std::numeric_limits<float>::quiet_NaN(), false },
        { "time", 0.05f, true },
        { "time", 60.0f, true },
        { "time", 3.3333333f, true }, // continuous: any value inside
        { "time", 0.01f, false },
        { "shape", 2.0f, true },
        { "shape", 1.5f, false },
        { "on", 0.0f, true },
        { "on", 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value, 7));
        auto* parameter = tree.getParameter (c.id);
        // A known prior position is set first, so the check below can see whether a refused
        // restore left it untouched. NaN cannot be converted to a position, so 0.3 is used for it.
        parameter->setValueNotifyingHost (std::isnan (c.value) ? 0.3f : parameter->convertTo0to1 (c.value));
        const auto fromPosition = parameter->convertFrom0to1 (parameter->getValue());

        EXPECT_EQ (qv::params::restoreExactValue (tree, c.id, c.value), c.restored);
        // A refused value must leave the raw value at what the prior position gave.
        EXPECT_EQ (bitsOf (raw (c.id)), bitsOf (c.restored ? c.value : fromPosition)) << raw (c.id);
    }
}

TEST_F (ExactParameters, RestoreOfAnUnknownIdWritesNothing)
{
    // Writes the defaults first, so any stray write by the failed restores would show as a change.
    qv::params::writeExactDefaults (tree);
    const std::vector<float> before { raw ("pitch"), raw ("time"), raw ("shape"), raw ("on") };

    EXPECT_FALSE (qv::params::restoreExactValue (tree, "Pitch", 3.0f)); // ids match case-sensitively
    EXPECT_FALSE (qv::params::restoreExactValue (tree, "", 0.0f));

    EXPECT_EQ ((std::vector<float> { raw ("pitch"), raw ("time"), raw ("shape"), raw ("on") }), before);
}
} // namespace

} // namespace parameter_framework_test

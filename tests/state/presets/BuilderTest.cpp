/*
 * Checks how the preset Builder turns chained calls into a Preset. Values are kept in call order,
 * pins are split into A and B children under a matrix child, and an effects order is stored as a
 * property. Converting the same builder twice must give equivalent but separate trees.
 */
#include <gtest/gtest.h>

#include "matrix/PinState.h"
#include "state/presets/Builder.h"

namespace builder_test
{

TEST (PresetBuilder, PinsGatherInAMatrixChildWithExplicitZerosAndEachConversionMakesItsOwnTree)
{
    qv::presets::Builder builder ("Test", "pads");
    // pin sets one depth for both A and B, while pinAB gives them separately, here 0 on A and 0.3
    // on B.
    builder.set ("decay", 2.0f).set ("level", -3.5f).pin ("env1", "f1cutoff", 0.45f).pinAB ("key", "brightness", 0.0f, 0.3f);

    const qv::presets::Preset first = builder;
    const qv::presets::Preset second = builder;
    EXPECT_EQ (first.name, "Test");
    EXPECT_EQ (first.category, "pads");
    ASSERT_EQ (first.values.size(), 2u);
    EXPECT_EQ (first.values[1], (std::pair<juce::String, float> ("level", -3.5f)));

    const auto matrix = first.extras.getChildWithName (qv::matrix::PinState::treeType);
    ASSERT_TRUE (first.extras.hasType (qv::presets::extrasType));
    EXPECT_EQ (first.extras.getNumProperties(), 0);
    ASSERT_EQ (matrix.getNumChildren(), 2);
    const auto a = matrix.getChild (0), b = matrix.getChild (1);
    EXPECT_EQ (a.getType().toString(), "A");
    EXPECT_EQ (b.getType().toString(), "B");
    ASSERT_EQ (a.getNumChildren(), 2);
    EXPECT_EQ (a.getChild (1).getProperty ("src").toString(), "key");
    EXPECT_EQ (a.getChild (1).getProperty ("dst").toString(), "brightness");
    // A zero depth is still written as a child, not left out.
    EXPECT_EQ ((double) a.getChild (1).getProperty ("value"), 0.0);
    EXPECT_EQ ((double) b.getChild (1).getProperty ("value"), (double) 0.3f);
    EXPECT_EQ ((double) b.getChild (0).getProperty ("value"), (double) 0.45f);

    EXPECT_TRUE (first.extras.isEquivalentTo (second.extras));
    // ValueTree equality compares identity, so the two conversions must not share one tree.
    EXPECT_NE (first.extras, second.extras);

    // No pins, no "MATRIX"; an order is stored when one is given.
    const qv::presets::Preset plain = qv::presets::Builder ("Plain").order ("rv,dl,fl,ch,tr,ht");
    EXPECT_EQ (plain.extras.getNumChildren(), 0);
    EXPECT_EQ (plain.extras.getProperty (qv::presets::fxOrderProperty).toString(), "rv,dl,fl,ch,tr,ht");
}

} // namespace builder_test

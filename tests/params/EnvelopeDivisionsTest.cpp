#include <gtest/gtest.h>

#include "params/EnvelopeDivisions.h"

namespace envelope_divisions_test
{

namespace
{
// A division parameter's value, truncated and clamped, picks a note length.
TEST (EnvelopeDivisions, ValuesPickNoteLengthsInQuarterNotes)
{
    struct Case
    {
        float value;
        double quarterNotes;
    };
    const Case cases[] = {
        { 0.0f, 0.0 },                 // "0": no length
        { 2.0f, 1.0 / 6.0 },           // "1/16 T"
        { 9.0f, 1.0 },                 // "1/4"
        { 9.99f, 1.0 },                // truncated, not rounded
        { 11.0f, 4.0 / 3.0 },          // "1/2 T"
        { 19.0f, 128.0 },              // "32 bars"
        { 25.0f, 128.0 },              // above the table
        { -3.0f, 0.0 },                // below the table
        { std::numeric_limits<float>::quiet_NaN(), 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qv::envelope::divisionQuarterNotes (c.value), c.quarterNotes) << "value " << c.value;

    const auto names = qv::envelope::divisionNames();
    ASSERT_EQ (names.size(), qv::envelope::numDivisions);
    EXPECT_EQ (names[9], "1/4");
    EXPECT_EQ (names[14], "1 bar");
}
} // namespace

} // namespace envelope_divisions_test

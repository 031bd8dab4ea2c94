/*
 * Checks the beat-position line, which is anchor plus elapsed samples times tempo over sixty times
 * the rate, minus the quarter notes of loops already taken. Each case becomes a line through
 * lineFor and is compared against a quad-precision evaluation. The incremental cursor is compared
 * against the line's direct evaluation at consecutive samples. Both comparisons use exact
 * equality, so any difference in rounding fails. A final test covers inputs too wide for the exact
 * form, which must report inexact and still give sensible doubles.
 */
#include <gtest/gtest.h>

#include "engine/timing/PositionLine.h"

#include <cmath>

namespace position_line_test
{

using qv::hostfollowing::LoopOffset;
using qv::hostfollowing::PositionLine;

namespace
{
struct LineCase
{
    const char* name;
    double anchor, tempo, rate;
    // Each loop taken spans 4 to 12, so it removes 8 quarter notes from the position, which
    // quadReference subtracts as 8 * loopsTaken.
    int loopsTaken; // loops of 4..12 quarter notes
    std::int64_t firstSample;
};

const LineCase lineCases[] = {
    { "from zero at 120", 0.0, 120.0, 48000.0, 0, 0 },
    { "count-in crossing zero", -0.25, 120.0, 48000.0, 0, 0 },
    { "odd tempo, fractional rate", 3.1, 133.33333333, 44100.5, 0, 0 },
    { "after two loops", 4.0, 97.123456789, 96000.0, 2, 500000 },
    { "far into a song", 12345.6789, 174.0, 48000.0, 1, 90000000 },
    { "negative samples", 1.0, 60.0, 22050.0, 0, -20000 },
};

PositionLine lineFor (const LineCase& c)
{
    LoopOffset offset;
    for (int i = 0; i < c.loopsTaken; ++i)
        offset.add (4.0, 12.0);
    // The offset carries the loops taken into the line, so positions after a wrap are counted from
    // the loop's start.
    return PositionLine::anchored (c.anchor, c.tempo, c.rate, offset);
}

__extension__ typedef __float128 Quad;

// For "from zero at 120" at s = 24000 this gives 0 + 24000 * 120 / (60 * 48000) = 1.0 exactly.
double quadReference (const LineCase& c, std::int64_t s)
{
    // 113 bits of precision: its one rounding to double is right except at
    // near-ties, which these cases avoid.
    const Quad value = (Quad) c.anchor + (Quad) s * (Quad) c.tempo / ((Quad) 60 * (Quad) c.rate) - (Quad) (8 * c.loopsTaken);
    return (double) value;
}
} // namespace

TEST (PositionLine, PositionsMatchAnIndependentHighPrecisionEvaluation)
{
    for (const auto& c : lineCases)
    {
        const auto line = lineFor (c);
        ASSERT_TRUE (line.isExact()) << c.name;
        // Steps of 997 samples visit about 200 points per case across a 200000-sample span.
        for (std::int64_t s = c.firstSample; s < c.firstSample + 200000; s += 997)
            ASSERT_EQ (line.at (s), quadReference (c, s)) << c.name << " at " << s;
    }
}

TEST (PositionLine, CursorYieldsTheExactPositionAtEverySample)
{
    for (const auto& c : lineCases)
    {
        const auto line = lineFor (c);
        auto cursor = line.cursorAt (c.firstSample);
        // Stepping must reproduce the direct evaluation bit for bit, so any drift in the cursor's
        // accumulation shows up as a failure.
        for (std::int64_t s = c.firstSample; s < c.firstSample + 30000; ++s, cursor.step())
            ASSERT_EQ (cursor.current(), line.at (s)) << c.name << " at " << s;
    }

    // Whole-sample lines count from position -40: at 120 BPM and 48 kHz,
    // position 0 is 960000 samples in.
    const auto whole = PositionLine::wholeSample (1200000, 48000);
    // 960000 samples is 20 seconds, which at 2 beats per second is 40 beats and cancels the start
    // at -40.
    EXPECT_EQ (whole.at (960000), 0.0);
    // 24000 more samples is half a second, one beat at 120 BPM.
    EXPECT_EQ (whole.at (960000 + 24000), 1.0);
    // Starting 1000 samples before position 0 makes the cursor cross from negative positions into
    // positive ones.
    auto cursor = whole.cursorAt (959000);
    for (std::int64_t s = 959000; s < 962000; ++s, cursor.step())
        ASSERT_EQ (cursor.current(), whole.at (s)) << s;
}

TEST (PositionLine, ValuesBeyondTheFixedWidthFallBackToDoubles)
{
    // A denormal anchor against an ordinary tempo needs thousands of bits.
    const auto line = PositionLine::anchored (1e-310, 120.0, 48000.0, {});
    EXPECT_FALSE (line.isExact());
    // Only a tolerance applies once the line is inexact; 24000 samples is one beat here, and the
    // tiny anchor does not matter.
    EXPECT_NEAR (line.at (24000), 1.0, 1e-12);
    auto cursor = line.cursorAt (24000);
    EXPECT_EQ (cursor.current(), line.at (24000));
}

} // namespace position_line_test

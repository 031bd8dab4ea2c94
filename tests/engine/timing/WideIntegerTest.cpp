/*
 * Checks the wide-integer helpers used for exact timing. roundedOnce turns a wide numerator over a
 * 64-bit denominator, scaled by a power of two and signed, into a double with a single correct
 * rounding. tenThousandths converts a tempo to a count of ten-thousandths of a BPM, rounding
 * halves up, and reports when the value does not fit. Random cases are compared against IEEE
 * division, and hand-picked cases cover ties, very wide numerators and zero.
 */
#include <gtest/gtest.h>

#include "engine/timing/WideInteger.h"

#include <cmath>
#include <random>

namespace wide_integer_test
{

using qv::logicgrid::BigU;
using qv::logicgrid::roundedOnce;

TEST (WideInteger, RoundedOnceAgreesWithCorrectlyRoundedDivision)
{
    // Numerators and denominators below 2^53 are exact doubles, and IEEE
    // division rounds their quotient correctly: the reference.
    std::mt19937_64 random (7);
    for (int i = 0; i < 20000; ++i)
    {
        // Shifting right by 11 to 50 bits leaves at most 53 bits, so n converts to a double
        // exactly.
        const auto n = random() >> (11 + random() % 40);
        // OR-ing in 1 makes the denominator odd and never zero.
        const auto d = (random() >> (11 + random() % 40)) | 1u;
        const int power = (int) (random() % 41) - 20;
        const bool negative = (random() & 1u) != 0;
        // Scaling by 2^-20 to 2^20 and negating are both exact, so the division's one rounding is
        // the only one. A zero numerator stays positive.
        const double expected = std::ldexp ((double) n / (double) d, power) * (negative && n != 0 ? -1.0 : 1.0);
        ASSERT_EQ (roundedOnce (BigU (n), d, power, negative), expected) << n << " / " << d;
    }
}

TEST (WideInteger, RoundedOnceBreaksTiesToEvenAndHonoursTheRemainder)
{
    const std::uint64_t two53 = std::uint64_t { 1 } << 53;
    struct Case
    {
        const char* name;
        BigU numerator;
        std::uint64_t denominator;
        double expected;
    };
    // Above 2^53 doubles are 2 apart, so 2^53 + 1 and 2^53 + 3 are exact ties that go to the even
    // neighbours. (2 * 2^53 + 3) / 2 is 2^53 + 1.5, past the tie at 2^53 + 1, so it rounds up.
    // 2^300 + 1 needs far more than 64 bits.
    const Case cases[] = {
        { "tie rounds down to even", BigU (two53 + 1), 1, 9007199254740992.0 },
        { "tie rounds up to even", BigU (two53 + 3), 1, 9007199254740996.0 },
        { "just above a tie rounds up", BigU (2 * two53 + 3), 2, 9007199254740994.0 },
        { "wide numerator", BigU (1).shiftedLeft (300) + BigU (1), 3, std::ldexp (1.0, 300) / 3.0 },
        { "one third", BigU (1), 3, 1.0 / 3.0 },
        { "zero", BigU(), 5, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roundedOnce (c.numerator, c.denominator, 0, false), c.expected) << c.name;
}

TEST (WideInteger, TenThousandthsOfABpmAreExactWithHalvesUp)
{
    struct Case
    {
        double bpm;
        bool fits;
        std::int64_t expected;
    };
    const Case cases[] = {
        { 120.0, true, 1200000 },
        { 133.33333333, true, 1333333 },
        { 0.00005, true, 1 },          // 0.5 in ten-thousandths, rounded up
        { 0.000049999, true, 0 },
        { 99.99995, true, 999999 },    // the double lies just below the half
        { -1.5, true, -15000 },
        { 1e300, false, 0 },
        { std::nan (""), false, 0 },
    };
    for (const auto& c : cases)
    {
        // The result is only checked when the conversion reports that it fits.
        std::int64_t result = -7;
        ASSERT_EQ (qv::logicgrid::tenThousandths (c.bpm, result), c.fits) << c.bpm;
        if (c.fits)
        {
            EXPECT_EQ (result, c.expected) << c.bpm;
        }
    }
}

} // namespace wide_integer_test

/*
 * Checks the number text helpers in qv::numbertext. They write floats and doubles as short text
 * that reads back to the same bits. They accept only finite numbers where a finite one is needed,
 * and report text past the double range without wrapping. Whole numbers are held at the 64-bit
 * range, and flags are read from text or numbers. Most results are compared by bit pattern, not by
 * value.
 */
#include <gtest/gtest.h>

#include "params/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace number_text_test
{

namespace
{
// Compares object bytes rather than values, so 0.0 and -0.0 count as different, and a NaN can
// equal itself, which == would never allow.
template <typename Number>
bool sameBits (Number a, Number b)
{
    return std::memcmp (&a, &b, sizeof (Number)) == 0;
}
} // namespace

TEST (NumberText, WritesTheShortestTextWithAPointOnWholeNumbers)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Whole numbers gain a ".0", as in 7.0f giving "7.0". Very small and very large values switch
    // to exponent form with at least two exponent digits, as in "1e-07".
    const Case cases[] = {
        { 0.42f, "0.42" }, { 7.0f, "7.0" }, { -27.0f, "-27.0" }, { 0.0f, "0.0" }, { -0.0f, "-0.0" },
        { 1.0e-7f, "1e-07" }, { 0.1f, "0.1" }, { 16000.0f, "16000.0" }, { 3.4028235e38f, "3.4028235e+38" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qv::numbertext::fromFloat (c.value), c.text);

    EXPECT_EQ (qv::numbertext::fromDouble (0.1), "0.1");
    // Widening 0.42f keeps the float's exact value, which is not the double nearest 0.42, so the
    // shortest double text must spell out all of its digits.
    EXPECT_EQ (qv::numbertext::fromDouble ((double) 0.42f), "0.41999998688697815");
    EXPECT_EQ (qv::numbertext::fromDouble (120.0), "120.0");
}

TEST (NumberText, EveryFloatAndDoubleReadsBackBitForBitThroughJucesParser)
{
    // A fixed seed makes every run test the same 200000 values.
    juce::Random random (2024);
    for (int i = 0; i < 200000; ++i)
    {
        // A random 32-bit pattern reaches every float exponent, subnormals included; infinities
        // and NaNs are skipped just below.
        std::uint32_t bits = (std::uint32_t) random.nextInt();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        if (! std::isfinite (value))
            continue;
        const auto text = qv::numbertext::fromFloat (value);
        // Both of JUCE's parse paths are checked, the string's own getDoubleValue and conversion
        // through a var, each narrowed back to float.
        ASSERT_TRUE (sameBits ((float) text.getDoubleValue(), value)) << text;
        ASSERT_TRUE (sameBits ((float) (double) juce::var (text), value)) << text;

        // Spreads the doubles over a random power of ten from about 1e-300 to 1e300, so both very
        // small and very large magnitudes are covered.
        const double wide = random.nextDouble() * std::pow (10.0, random.nextInt ({ -300, 300 }));
        ASSERT_TRUE (sameBits (qv::numbertext::fromDouble (wide).getDoubleValue(), wide)) << wide;
    }
}

// finiteNumber accepts numeric text, padded or not, and numeric vars. It gives an empty optional
// for infinities, NaN, overflowing text such as "1e999", blank text, words and a void var.
TEST (NumberText, OnlyFiniteNumbersCountAsNumbers)
{
    EXPECT_EQ (qv::numbertext::finiteNumber (juce::var ("2.5")), 2.5);
    EXPECT_EQ (qv::numbertext::finiteNumber (juce::var (" -3 ")), -3.0);
    EXPECT_EQ (qv::numbertext::finiteNumber (juce::var (4)), 4.0);
    EXPECT_EQ (qv::numbertext::finiteNumber (juce::var (1.0e300)), 1.0e300);
    for (const auto* text : { "nan", "NaN", "inf", "-inf", "+Inf", "1e999", "", "  ", "loud" })
        EXPECT_FALSE (qv::numbertext::finiteNumber (juce::var (text)).has_value()) << text;
    EXPECT_FALSE (qv::numbertext::finiteNumber (juce::var()).has_value());
    EXPECT_FALSE (qv::numbertext::finiteNumber (juce::var (std::nan (""))).has_value());

    EXPECT_EQ (qv::numbertext::finiteFloat (juce::var ("0.42")), 0.42f);
    // 1e39 is finite as a double but above the float maximum of about 3.4e38, so finiteFloat
    // rejects it.
    EXPECT_FALSE (qv::numbertext::finiteFloat (juce::var ("1e39")).has_value());
}

TEST (NumberText, EveryTextReadsAsItsTrueSizeWithoutUndefinedBehaviour)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        bool isNumber;
        double value;
        bool pastRange;
    };
    // Overflow to an infinity sets pastRange, while underflow to zero does not, and a literal
    // "inf" is not flagged. "0x10" reads only its leading 0, because reading stops at the x.
    const Case cases[] = {
        { "0.42", true, 0.42, false },
        { "  -3.5e2", true, -350.0, false },
        { "+2", true, 2.0, false },
        { "0.5x", true, 0.5, false },                  // the number ends where its digits do
        { "1e3908266067", true, inf, true },          // an exponent past 32 bits
        { "-1e400", true, -inf, true },
        { "1e99999999999999999999999", true, inf, true },
        { "0.000001e309", true, 1e303, false },
        { "123456789012345678901234567890e-400", true, 0.0, false }, // tiny
        { "1e-400", true, 0.0, false },
        { "-1e-3908266067", true, -0.0, false },
        { "inf", true, inf, false },
        { "0x10", true, 0.0, false },                  // no hexadecimal, as before
        { "--1", false, 0.0, false },
        { "loud", false, 0.0, false },
        { "", false, 0.0, false },
    };
    for (const auto& c : cases)
    {
        const auto reading = qv::numbertext::read (juce::String (c.text));
        ASSERT_EQ (reading.has_value(), c.isNumber) << c.text;
        if (! c.isNumber)
            continue;
        // Bitwise, so the case "-1e-3908266067" must give -0.0 and not +0.0.
        EXPECT_TRUE (sameBits (reading->value, c.value)) << c.text << " reads " << reading->value;
        EXPECT_EQ (reading->pastRange, c.pastRange) << c.text;
    }
    // Checked apart from the table, whose bitwise comparison would depend on the NaN's payload.
    EXPECT_TRUE (std::isnan (qv::numbertext::read (juce::String ("NaN"))->value));
    // heldNumber clamps an overflow to the largest finite double, keeping its sign.
    EXPECT_EQ (qv::numbertext::heldNumber (juce::var ("-1e3908266067")), -std::numeric_limits<double>::max());
    EXPECT_FALSE (qv::numbertext::finiteNumber (juce::var ("1e3908266067")).has_value());

    // Whole numbers are held at the 64-bit range rather than wrapped.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    // wholeNumber truncates toward zero, so " -7.9" gives -7 and -2.9 gives -2. Values beyond the
    // 64-bit range clamp to its ends, as with 1e300 giving the maximum, and non-numbers and NaN
    // give no value.
    const std::pair<juce::var, std::optional<std::int64_t>> wholes[] = {
        { juce::var ("42"), 42 },
        { juce::var (" -7.9"), -7 },
        { juce::var ("4294967297"), 4294967297 },
        { juce::var ("-9223372036854775808"), least },
        { juce::var ("9223372036854775808"), most },
        { juce::var ("-99999999999999999999999"), least },
        { juce::var ("x1"), std::nullopt },
        { juce::var (1.0e300), most },
        { juce::var (-2.9), -2 },
        { juce::var (std::nan ("")), std::nullopt },
        { juce::var (7), 7 },
    };
    for (const auto& [value, expected] : wholes)
        EXPECT_EQ (qv::numbertext::wholeNumber (value), expected) << value.toString();

    // Flags as the framework reads them, the whole number held rather than wrapped.
    const std::pair<juce::var, bool> flags[] = {
        { juce::var ("true"), true }, { juce::var (" YES "), true }, { juce::var ("0"), false },
        { juce::var ("4294967296"), true }, { juce::var ("-9223372036854775808"), true }, { juce::var ("0.5"), false },
        { juce::var (0.5), true }, { juce::var ("no"), false },
    };
    // The fallback passed is the opposite of the expected result, so a wrongly taken fallback
    // fails the check. "4294967296" must read true, where a 32-bit wrap would give 0.
    for (const auto& [value, expected] : flags)
        EXPECT_EQ (qv::numbertext::flag (value, ! expected), expected) << value.toString();
    // A void var has nothing to read, so the fallback is returned.
    EXPECT_TRUE (qv::numbertext::flag (juce::var(), true));
}

} // namespace number_text_test

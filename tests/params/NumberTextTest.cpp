#include <gtest/gtest.h>

#include "params/NumberText.h"

#include <cmath>
#include <cstring>

namespace number_text_test
{

namespace
{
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
    const Case cases[] = {
        { 0.42f, "0.42" }, { 7.0f, "7.0" }, { -27.0f, "-27.0" }, { 0.0f, "0.0" }, { -0.0f, "-0.0" },
        { 1.0e-7f, "1e-07" }, { 0.1f, "0.1" }, { 16000.0f, "16000.0" }, { 3.4028235e38f, "3.4028235e+38" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qv::numbertext::fromFloat (c.value), c.text);

    EXPECT_EQ (qv::numbertext::fromDouble (0.1), "0.1");
    EXPECT_EQ (qv::numbertext::fromDouble ((double) 0.42f), "0.41999998688697815");
    EXPECT_EQ (qv::numbertext::fromDouble (120.0), "120.0");
}

TEST (NumberText, EveryFloatAndDoubleReadsBackBitForBitThroughJucesParser)
{
    juce::Random random (2024);
    for (int i = 0; i < 200000; ++i)
    {
        std::uint32_t bits = (std::uint32_t) random.nextInt();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        if (! std::isfinite (value))
            continue;
        const auto text = qv::numbertext::fromFloat (value);
        ASSERT_TRUE (sameBits ((float) text.getDoubleValue(), value)) << text;
        ASSERT_TRUE (sameBits ((float) (double) juce::var (text), value)) << text;

        const double wide = random.nextDouble() * std::pow (10.0, random.nextInt ({ -300, 300 }));
        ASSERT_TRUE (sameBits (qv::numbertext::fromDouble (wide).getDoubleValue(), wide)) << wide;
    }
}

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
    EXPECT_FALSE (qv::numbertext::finiteFloat (juce::var ("1e39")).has_value());
}

} // namespace number_text_test

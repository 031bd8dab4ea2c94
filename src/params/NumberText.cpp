#include "params/NumberText.h"

#include "params/ExactValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace qv::numbertext
{
namespace
{
template <typename Number>
juce::String shortestText (Number value)
{
    char buffer[64] = {};
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value);
    juce::String text (buffer, (size_t) (result.ptr - buffer));
    if (std::isfinite (value) && ! text.containsAnyOf (".eE"))
        text << ".0";
    return text;
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** For a number std::from_chars found out of range: whether its magnitude is
    above the double's range (rather than below it). The power of ten of its
    first significant digit decides; out of range, it lies far from zero one
    way or the other. The exponent is held at +-10^15, past any that counts. */
bool isAboveRange (const char* p, const char* end) noexcept
{
    std::int64_t firstDigitPower = 0;
    bool found = false;
    std::int64_t integerDigits = 0;
    for (; p != end && isDigit (*p); ++p)
    {
        if (*p != '0' || found)
        {
            found = true;
            ++integerDigits;
        }
    }
    if (found)
        firstDigitPower = std::min<std::int64_t> (integerDigits, 1'000'000'000'000'000) - 1;
    if (p != end && *p == '.')
    {
        ++p;
        std::int64_t place = 0;
        for (; p != end && isDigit (*p); ++p)
        {
            --place;
            if (! found && *p != '0')
            {
                found = true;
                firstDigitPower = std::max<std::int64_t> (place, -1'000'000'000'000'000);
            }
        }
    }
    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        for (; p != end && isDigit (*p); ++p)
            exponent = std::min<std::int64_t> (exponent * 10 + (*p - '0'), 1'000'000'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    return firstDigitPower + exponent > 0;
}

/** The text's characters as UTF-8, from its first that is not white space. */
std::string trimmedStart (const juce::String& text)
{
    return text.trimStart().toStdString();
}
} // namespace

std::optional<Reading> read (const juce::String& text)
{
    const auto utf8 = trimmedStart (text);
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    // from_chars takes no sign of its own beyond a minus, and a second sign
    // is no number.
    if (p == end || *p == '-' || *p == '+')
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars (p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        const bool above = isAboveRange (p, end);
        value = above ? std::numeric_limits<double>::infinity() : 0.0;
        return Reading { negative ? -value : value, above };
    }
    if (result.ec != std::errc())
        return std::nullopt;
    return Reading { negative ? -value : value, false };
}

std::optional<Reading> read (const juce::var& value)
{
    if (value.isString())
        return read (value.toString());
    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
        return Reading { (double) value, false };
    return std::nullopt;
}

std::optional<double> heldNumber (const juce::var& value)
{
    const auto number = read (value);
    if (! number.has_value())
        return std::nullopt;
    if (number->pastRange)
        return std::copysign (std::numeric_limits<double>::max(), number->value);
    return number->value;
}

std::optional<std::int64_t> wholeNumber (const juce::var& value)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    if (value.isInt() || value.isInt64() || value.isBool())
        return (std::int64_t) (juce::int64) value;
    if (value.isDouble())
    {
        const auto number = (double) value;
        if (std::isnan (number))
            return std::nullopt;
        // 2^63 is exactly a double; every double below it fits.
        if (number >= 9223372036854775808.0)
            return largest;
        if (number <= -9223372036854775808.0)
            return smallest;
        return (std::int64_t) number;
    }
    if (! value.isString())
        return std::nullopt;

    const auto utf8 = trimmedStart (value.toString());
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p == end || ! isDigit (*p))
        return std::nullopt;

    // Held at the range, in unsigned arithmetic, which is defined when it wraps.
    const std::uint64_t limit = negative ? (std::uint64_t) largest + 1 : (std::uint64_t) largest;
    std::uint64_t magnitude = 0;
    for (; p != end && isDigit (*p); ++p)
    {
        const auto digit = (std::uint64_t) (*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (! negative)
        return (std::int64_t) magnitude;
    return magnitude == (std::uint64_t) largest + 1 ? smallest : -(std::int64_t) magnitude;
}

bool flag (const juce::var& value, bool fallback)
{
    if (value.isVoid())
        return fallback;
    if (! value.isString())
        return (bool) value;
    const auto text = value.toString().trim();
    if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
        return true;
    const auto number = wholeNumber (value);
    return number.has_value() && *number != 0;
}

juce::String fromDouble (double value)
{
    auto text = shortestText (value);
    if (! std::isfinite (value) || params::sameBits (text.getDoubleValue(), value))
        return text;
    // Our readers go through JUCE's parser, which keeps 18 significant
    // digits; seventeen always identify a double.
    return juce::String (value, 17, true);
}

juce::String fromFloat (float value)
{
    auto text = shortestText (value);
    if (! std::isfinite (value) || params::sameBits ((float) text.getDoubleValue(), value))
        return text;
    // The text names the float but its nearest double rounds to a neighbour:
    // the widened double's own text always narrows back.
    return fromDouble ((double) value);
}

std::optional<double> finiteNumber (const juce::var& value)
{
    const auto number = read (value);
    if (! number.has_value() || ! std::isfinite (number->value))
        return std::nullopt;
    return number->value;
}

std::optional<float> finiteFloat (const juce::var& value)
{
    const auto number = finiteNumber (value);
    if (! number.has_value())
        return std::nullopt;
    const auto narrowed = (float) *number;
    if (! std::isfinite (narrowed))
        return std::nullopt;
    return narrowed;
}
} // namespace qv::numbertext

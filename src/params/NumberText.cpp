#include "params/NumberText.h"

#include "params/ExactValues.h"

#include <charconv>
#include <cmath>
#include <cstring>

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
} // namespace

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
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray()
        || value.isBinaryData() || value.isMethod())
        return std::nullopt;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        // JUCE reads text that is not a number as 0; such text is not a saved number.
        if (text.isEmpty() || ! (text.containsAnyOf ("0123456789") || text.containsIgnoreCase ("nan")
                                 || text.containsIgnoreCase ("inf")))
            return std::nullopt;
    }

    const auto number = (double) value;
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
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

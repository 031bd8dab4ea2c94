#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/*  Numbers in our saved files are written as the shortest text that reads
    back as the same number. JUCE 7 prints doubles with about sixteen digits
    (0.42f widened prints as 0.4199999868869781), which neither reads well nor
    always reads back as the same value. Whole numbers keep a ".0" so the text
    still reads as a number with a point. Every text is checked by reading it
    back the way our readers do (JUCE's own parser) before it is used. */

namespace qv::numbertext
{
/** The shortest text that, read as a double and narrowed to float, gives
    this float bit for bit ("0.42", "7.0", "1e-07"). */
juce::String fromFloat (float value);

/** The shortest text that reads back as this double bit for bit. */
juce::String fromDouble (double value);

/** A property read as a number, or nothing when it is missing, does not
    read as a number at all, or is NaN or infinite. Text is read as JUCE
    reads it ("nan" and "inf" included, and they count as not finite). */
std::optional<double> finiteNumber (const juce::var& value);

/** As finiteNumber, and also nothing when the number does not fit a float. */
std::optional<float> finiteFloat (const juce::var& value);
} // namespace qv::numbertext

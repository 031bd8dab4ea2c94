#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/*  Numbers in our saved files are written as the shortest text that reads
    back as the same number. JUCE 7 prints doubles with about sixteen digits
    (0.42f widened prints as 0.4199999868869781), which neither reads well nor
    always reads back as the same value. Whole numbers keep a ".0" so the text
    still reads as a number with a point. Every text is checked by reading it
    back through JUCE's own parser before it is used, so a file we write also
    reads the same in a build that parses it that way.

    Numbers from outside (a host's project, a preset, the mappings file) are
    read here and nowhere else, by a parser defined on every input: JUCE's
    own overflows a signed integer on an exponent of ten digits
    ("1e3908266067" read as 0 in a release build, so a parameter fell to its
    floor) and on the most negative whole number. std::from_chars ignores
    the locale, so "0.5" reads the same under any language setting. The
    text is read as JUCE reads it where that is defined: white space first
    is skipped, a sign may lead, "nan" and "inf" read as themselves, and the
    number ends where its digits do (text after it is ignored). */

namespace qv::numbertext
{
/** The shortest text that, read as a double and narrowed to float, gives
    this float bit for bit ("0.42", "7.0", "1e-07"). */
juce::String fromFloat (float value);

/** The shortest text that reads back as this double bit for bit. */
juce::String fromDouble (double value);

/** A number as a text writes it: a number too large for a double reads as
    the infinity of its sign with pastRange set, so a reader can tell it from
    a written "inf" and take it from its true magnitude; one too small reads
    as zero of its sign. */
struct Reading
{
    double value = 0.0;
    bool pastRange = false;
};

/** The number at the start of the text, or nothing when it holds none. */
std::optional<Reading> read (const juce::String& text);

/** A property as a number: a number as it is, text through read(); nothing
    for anything else (void, an object, binary data). */
std::optional<Reading> read (const juce::var& value);

/** read(), with a number past the double's range held at the largest
    finite double of its sign, for a reader that brings a number into its
    own range from its true magnitude; a written "nan" or "inf" stays so. */
std::optional<double> heldNumber (const juce::var& value);

/** A property as a whole number: text as JUCE reads one (a sign, then
    digits, the rest ignored) and a double cut towards zero, each held at
    the 64-bit integer range rather than wrapped; nothing when it holds no
    number (NaN counts as none). */
std::optional<std::int64_t> wholeNumber (const juce::var& value);

/** A property as a yes or no, as the framework reads one: a number other
    than 0 (text through wholeNumber), or the text "true" or "yes" in any
    letter case; the fallback when the property is void. */
bool flag (const juce::var& value, bool fallback);

/** A property read as a number, or nothing when it is missing, does not
    read as a number at all, or is NaN or infinite. Text is read as read()
    reads it ("nan" and "inf" included, and they count as not finite, as
    does a number past the double's range). */
std::optional<double> finiteNumber (const juce::var& value);

/** As finiteNumber, and also nothing when the number does not fit a float. */
std::optional<float> finiteFloat (const juce::var& value);
} // namespace qv::numbertext

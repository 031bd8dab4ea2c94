/*
 * Turns typed text back into a parameter value by learning how the parameter's own readout prints
 * values. split cuts text into a prefix, a signed number and a suffix. learn splits readouts
 * sampled across the range and groups them by prefix and suffix into units, each with the span of
 * values that prints it and a scale from printed number to value; texts with no number are kept as
 * words. read splits the typed text and chooses a unit, then multiplies by its scale or bisects
 * the readout, and finally clamps and snaps the result.
 */
#include "params/ReadoutReader.h"

#include "params/NumberText.h"

namespace qv::params
{
namespace
{
// k runs 0..400 inclusive, so both ends of the range are sampled: 401 values in all.
constexpr int samplePositions = 400;
// Each step halves the bracket, so it ends at 2^-60 of the unit's span.
constexpr int bisectionSteps = 60;

// A unit with its size in the family's base: ms is 0.001 of s.
struct FamilyMember
{
    const char* suffix;
    double scale;
};

// Units that name the same quantity at different sizes, so a unit the
// readout never prints can still be typed.
const std::vector<std::vector<FamilyMember>>& unitFamilies()
{
    static const std::vector<std::vector<FamilyMember>> families {
        { { "ms", 0.001 }, { "s", 1.0 } },
        { { "hz", 1.0 }, { "khz", 1000.0 } },
    };
    return families;
}

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// In one go: adding a character at a time copied the text so far each time,
// and a pasted text of 400,000 characters took a second to read.
juce::String fromChars (const std::vector<juce::juce_wchar>& chars, size_t begin, size_t end)
{
    std::vector<juce::juce_wchar> piece (chars.begin() + (std::ptrdiff_t) begin, chars.begin() + (std::ptrdiff_t) end);
    piece.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (piece.data()));
}
} // namespace

ReadoutReader::ReadoutReader (Readout readoutToUse, juce::NormalisableRange<float> rangeToUse,
                              std::shared_ptr<Table> tableToUse)
    : readout (std::move (readoutToUse)), range (std::move (rangeToUse)), table (std::move (tableToUse))
{
}

ReadoutReader::Split ReadoutReader::split (const juce::String& text)
{
    std::vector<juce::juce_wchar> chars;
    bool hasPoint = false;
    // Spaces and tabs are dropped anywhere in the text, so "1 000 hz" reads 1000 with suffix "hz".
    const auto cleaned = text.trim().toLowerCase();
    for (auto p = cleaned.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c == ' ' || c == '\t')
            continue;
        if (c == 0x2212)
            c = '-';
        hasPoint = hasPoint || c == '.';
        chars.push_back (c);
    }

    // A comma counts as a point only when no point appears. "1,5" reads 1.5, while "1,000.5" stops
    // at 1 and is refused for the digits left in ",000.5".
    if (! hasPoint)
        for (auto& c : chars)
            if (c == ',')
                c = '.';

    Split result;
    if (chars.empty())
        return result;

    const auto at = [&chars] (size_t i) { return i < chars.size() ? chars[i] : juce::juce_wchar (0); };
    const auto isSign = [] (juce::juce_wchar c) { return c == '+' || c == '-'; };

    // The number starts at a digit, at a sign or point before a digit, or at a sign, point and
    // digit. In "l-x3" the minus is passed over and "l-x" becomes the prefix.
    auto start = chars.size();
    for (size_t i = 0; i < chars.size(); ++i)
    {
        const auto c = chars[i];
        if (isDigit (c)
            || ((isSign (c) || c == '.') && isDigit (at (i + 1)))
            || (isSign (c) && at (i + 1) == '.' && isDigit (at (i + 2))))
        {
            start = i;
            break;
        }
    }

    result.prefix = fromChars (chars, 0, start);
    result.ok = true;
    // Text with no number still splits ok: the whole text is the prefix, read as a word such as
    // "c".
    if (start == chars.size())
        return result;

    auto i = start;
    std::string number;
    bool negative = false;
    // Only one sign is taken: "--5" starts at the second minus, leaving "-" as the prefix.
    if (isSign (chars[i]))
        negative = chars[i++] == '-';

    auto pointAt = std::string::npos;
    for (; i < chars.size(); ++i)
    {
        if (isDigit (chars[i]))
            number += (char) chars[i];
        else if (chars[i] == '.' && pointAt == std::string::npos)
            pointAt = number.size(), number += '.';
        else
            break;
    }

    // Through the one reader of outside numbers: four hundred digits are past
    // the double's range, which std::from_chars alone left as 0.
    const auto magnitude = numbertext::heldNumber (juce::String (number)).value_or (0.0);
    result.number = negative ? -magnitude : magnitude;
    // Digits after the point, which size learn's tolerance: "4.00" gives 2.
    result.decimals = pointAt == std::string::npos ? 0 : (int) (number.size() - pointAt - 1);
    result.suffix = fromChars (chars, i, chars.size());
    result.hasNumber = true;
    // Digits in the suffix mean a second number, as in "1.2.3", so the text is refused.
    result.ok = ! result.suffix.containsAnyOf ("0123456789");
    return result;
}

const ReadoutReader::Table& ReadoutReader::learnt() const
{
    // Readers sharing one Table learn it once; a caller arriving meanwhile waits in call_once.
    std::call_once (table->once, [this] { learn(); });
    return *table;
}

// Each snapped sample value is printed and split. lo and hi track the values that print each unit,
// and sumXY and sumYY build a least-squares fit of value = scale × number through zero.
void ReadoutReader::learn() const
{
    struct Sample
    {
        size_t unit;
        double number;
        float value;
        int decimals;
    };
    std::vector<Sample> samples;
    auto& units = table->units;
    auto& words = table->words;

    for (int k = 0; k <= samplePositions; ++k)
    {
        const auto v = range.snapToLegalValue (range.convertFrom0to1 ((float) k / (float) samplePositions));
        const auto parts = split (readout (v, 0));
        if (! parts.ok)
            continue;

        if (! parts.hasNumber)
        {
            // A word keeps the value of its first sample, the lowest position in the range.
            const auto known = std::any_of (words.begin(), words.end(),
                                            [&] (const Word& w) { return w.text == parts.prefix; });
            if (! known)
                words.push_back ({ parts.prefix, v });
            continue;
        }

        auto it = std::find_if (units.begin(), units.end(), [&] (const Unit& u)
                                { return u.prefix == parts.prefix && u.suffix == parts.suffix; });
        if (it == units.end())
        {
            Unit unit;
            unit.prefix = parts.prefix;
            unit.suffix = parts.suffix;
            unit.lo = unit.hi = v;
            units.push_back (unit);
            it = units.end() - 1;
        }

        it->lo = std::min (it->lo, v);
        it->hi = std::max (it->hi, v);
        it->sumXY += (double) v * parts.number;
        it->sumYY += parts.number * parts.number;
        // The unit is held by index, since a later push_back may move the units.
        samples.push_back ({ (size_t) (it - units.begin()), parts.number, v, parts.decimals });
    }

    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = units[u];
        // The fitted ratio is Σvn/Σn². secondsText prints 0.3 as "300 ms", so its ms unit comes
        // near 0.001. If every number is zero, scale stays 0 and reading falls to bisection.
        const auto s = unit.sumYY > 0.0 ? unit.sumXY / unit.sumYY : 0.0;
        if (s == 0.0)
        {
            unit.scale = 0.0;
            unit.linear = false;
            continue;
        }

        // Scale q fits when every sample of this unit lies within about half its last printed
        // digit times q, plus a millionth of max(|v|, 1). For "375 ms" at 0.375 with q 0.001, that
        // allows 0.000502.
        const auto fits = [&] (double q)
        {
            for (const auto& sample : samples)
            {
                if (sample.unit != u)
                    continue;
                const auto v = (double) sample.value;
                const auto tolerance = std::abs (q) * 0.501 * std::pow (10.0, -sample.decimals)
                                       + std::max (std::abs (v), 1.0) * 0.000001;
                if (std::abs (v - sample.number * q) > tolerance)
                    return false;
            }
            return true;
        };

        // A power of ten within 5% that also fits wins: a ratio of 0.00099 rounds to 10^-3, so ms
        // gets exactly 0.001.
        const auto power = std::pow (10.0, std::round (std::log10 (std::abs (s))));
        const auto c = std::copysign (power, s);
        if (c != 0.0 && std::abs (s / c - 1.0) < 0.05 && fits (c))
        {
            unit.scale = c;
            unit.linear = true;
        }
        else
        {
            // The ratio is kept even when it does not fit, because read uses a positive scale to
            // rank candidates and to convert within a family. linear false sends values to
            // bisection.
            unit.scale = s;
            unit.linear = fits (s);
        }
    }
}

double ReadoutReader::shownNumber (float value) const
{
    return split (readout (value, 0)).number;
}

// Bisects the span for where the printed number first reaches target (upper false) or first passes
// it (upper true), for a readout monotonic over the span. frequencyText and 632 give edges near
// 631.5 and 632.5, and search returns their middle.
double ReadoutReader::edge (const Unit& unit, double target, bool increasing, bool upper) const
{
    double a = unit.lo, b = unit.hi;
    for (int i = 0; i < bisectionSteps; ++i)
    {
        const auto m = (a + b) / 2.0;
        const auto shown = shownNumber ((float) m);
        const auto moveUpperBound = upper ? (increasing ? shown > target : shown < target)
                                          : (increasing ? shown >= target : shown <= target);
        (moveUpperBound ? b : a) = m;
    }
    return (a + b) / 2.0;
}

double ReadoutReader::search (const Unit& unit, double target) const
{
    // Direction is taken from the span's two ends; a falling readout flips the comparisons in
    // edge.
    const auto increasing = shownNumber (unit.hi) >= shownNumber (unit.lo);
    return (edge (unit, target, increasing, false) + edge (unit, target, increasing, true)) / 2.0;
}

float ReadoutReader::clampAndSnap (double value) const
{
    auto v = (float) value;
    v = range.start > v ? range.start : std::min (v, range.end);
    return range.snapToLegalValue (v);
}

float ReadoutReader::read (const juce::String& text, float current) const
{
    const auto& learned = learnt();
    const auto& units = learned.units;

    const auto typed = split (text);
    if (! typed.ok)
        return current;

    if (! typed.hasNumber)
    {
        for (const auto& word : learned.words)
            if (word.text == typed.prefix)
                return word.value;
        return current;
    }

    // The current value's own text supplies a unit that the typed text leaves out.
    const auto shown = split (readout (current, 0));
    const Unit* unit = nullptr;

    if (typed.prefix.isNotEmpty() || typed.suffix.isNotEmpty())
    {
        for (const auto& u : units)
            if (u.prefix == typed.prefix && u.suffix == typed.suffix)
            {
                unit = &u;
                break;
            }

        const auto prefixOnly = typed.prefix.isNotEmpty() && typed.suffix.isEmpty();
        const auto suffixOnly = typed.prefix.isEmpty() && typed.suffix.isNotEmpty();

        // When only a prefix or only a suffix is typed and nothing matches exactly, units sharing
        // that part become candidates. The one now shown is preferred, then the first with a
        // positive scale, then the first found.
        if (unit == nullptr && (prefixOnly || suffixOnly))
        {
            std::vector<const Unit*> candidates;
            for (const auto& u : units)
                if (prefixOnly ? u.prefix == typed.prefix : u.suffix == typed.suffix)
                    candidates.push_back (&u);

            for (auto* u : candidates)
                if (shown.hasNumber && u->prefix == shown.prefix && u->suffix == shown.suffix)
                {
                    unit = u;
                    break;
                }
            if (unit == nullptr)
                for (auto* u : candidates)
                    if (u->scale > 0.0)
                    {
                        unit = u;
                        break;
                    }
            if (unit == nullptr && ! candidates.empty())
                unit = candidates.front();
        }

        // A suffix no unit prints converts through a family. millisecondsText prints only ms, so
        // "0.5 s" gives ratio 1/0.001 = 1000 and reads 0.5 × 1000 × the ms unit's scale, which is
        // 500 at scale 1.
        if (unit == nullptr && suffixOnly)
        {
            for (const auto& u : units)
            {
                if (u.prefix.isNotEmpty())
                    continue;

                double ratio = 0.0;
                for (const auto& family : unitFamilies())
                {
                    const auto find = [&family] (const juce::String& suffix) -> const FamilyMember*
                    {
                        for (const auto& member : family)
                            if (suffix == member.suffix)
                                return &member;
                        return nullptr;
                    };
                    const auto* typedMember = find (typed.suffix);
                    const auto* unitMember = find (u.suffix);
                    if (typedMember != nullptr && unitMember != nullptr)
                    {
                        ratio = typedMember->scale / unitMember->scale;
                        break;
                    }
                }

                if (ratio > 0.0)
                {
                    // Without a fitted scale there is no conversion, so the value stays.
                    if (u.scale == 0.0)
                        return current;
                    return clampAndSnap (typed.number * ratio * u.scale);
                }
            }
        }

        if (unit == nullptr)
            return current;
    }
    else
    {
        if (shown.hasNumber)
            for (const auto& u : units)
                if (u.prefix == shown.prefix && u.suffix == shown.suffix)
                {
                    unit = &u;
                    break;
                }

        if (unit == nullptr)
        {
            // Otherwise the unit whose span lies nearest the current value is taken, at distance 0
            // inside a span, with ties going to the span that starts higher.
            double nearest = std::numeric_limits<double>::infinity();
            for (const auto& u : units)
            {
                const auto distance = current < u.lo ? (double) u.lo - current
                                    : current > u.hi ? (double) current - u.hi
                                                     : 0.0;
                if (distance < nearest || (distance == nearest && unit != nullptr && u.lo > unit->lo))
                {
                    nearest = distance;
                    unit = &u;
                }
            }
        }

        if (unit == nullptr)
            return current;
    }

    // Only units whose scale fits every sample convert by multiplying; the others bisect the
    // readout for the typed number.
    const auto value = unit->linear ? typed.number * unit->scale : search (*unit, typed.number);
    return clampAndSnap (value);
}
} // namespace qv::params

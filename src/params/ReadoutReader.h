#pragma once

#include "params/ExactFloat.h"

#include <mutex>

namespace qv::params
{
/** Reads typed text back through a parameter's own readout, so whatever a
    readout can show can be typed in, with or without its unit, and no
    parameter needs a parser of its own.

    On first use it samples the readout over the range (401 legal values) and
    learns which units it prints ("ms" and "s", "Hz" and "kHz", "L" and "R"),
    over which span, and how the printed number relates to the value: a
    power-of-ten scale where one fits exactly, else a fitted ratio, else
    nothing, in which case the value is found by bisection on the readout.
    Texts without a number ("Off", "C") are learnt as words. The table is
    learnt once and shared, so typing from two threads at once is safe. */
class ReadoutReader
{
public:
    struct Unit
    {
        juce::String prefix;
        juce::String suffix;
        double scale = 0.0;
        bool linear = true;
        float lo = 0.0f;
        float hi = 0.0f;
        double sumXY = 0.0;
        double sumYY = 0.0;
    };

    struct Word
    {
        juce::String text;
        float value = 0.0f;
    };

    struct Table
    {
        std::once_flag once;
        std::vector<Unit> units;
        std::vector<Word> words;
    };

    struct Split
    {
        bool ok = false;
        bool hasNumber = false;
        juce::String prefix;
        juce::String suffix;
        double number = 0.0;
        int decimals = 0;
    };

    ReadoutReader (Readout readout, juce::NormalisableRange<float> range,
                   std::shared_ptr<Table> table = std::make_shared<Table>());

    /** Splits typed or printed text into prefix, number and suffix, lower
        case and without spaces; a decimal comma counts as a point. */
    static Split split (const juce::String& text);

    /** The learnt table; the first call learns it. */
    const Table& learnt() const;

    /** The middle of the stretch of a unit's span whose readout prints target. */
    double search (const Unit& unit, double target) const;

    /** The legal real value that text names; current when it names none. */
    float read (const juce::String& text, float current) const;

private:
    void learn() const;
    double shownNumber (float value) const;
    double edge (const Unit& unit, double target, bool increasing, bool upper) const;
    float clampAndSnap (double value) const;

    Readout readout;
    juce::NormalisableRange<float> range;
    std::shared_ptr<Table> table;
};
} // namespace qv::params

/*
 * Recognises intervals written as tenths, hundredths or thousandths and rebuilds the range so that
 * snapping counts whole steps in double. The rebuilt range keeps the given range's own mappings to
 * and from 0..1. findDecimalStep supplies the numerator and denominator, and the snap lambda uses
 * them.
 */
#include "params/DecimalSteps.h"

namespace qv::params
{
namespace
{
double roundHalfAwayFromZero (double x) { return std::round (x); }
} // namespace

std::optional<DecimalStep> findDecimalStep (float interval)
{
    // NaN fails the comparison, so NaN, zero, negative and whole intervals all get no step.
    if (! (interval > 0.0f) || interval == std::floor (interval))
        return std::nullopt;

    // The smallest denominator is tried first, so 0.5 gives 5/10: 0.5 × 10 = 5, and 5/10 as a
    // float equals 0.5.
    for (int denominator : { 10, 100, 1000 })
    {
        const auto numerator = roundHalfAwayFromZero ((double) interval * denominator);
        if (numerator >= 1.0 && (float) (numerator / denominator) == interval)
            return DecimalStep { (int) numerator, denominator };
    }

    return std::nullopt;
}

juce::NormalisableRange<float> withDecimalSteps (const juce::NormalisableRange<float>& range)
{
    const auto step = findDecimalStep (range.interval);
    if (! step.has_value())
        return range;

    const auto n = (double) step->numerator;
    const auto d = (double) step->denominator;

    auto from0to1 = [range] (float, float, float x) { return range.convertFrom0to1 (x); };
    auto to0to1 = [range] (float, float, float x) { return range.convertTo0to1 (x); };
    auto snap = [n, d] (float start, float end, float x)
    {
        // For example, with start 0, step 1/100 and x 6.9999995, steps rounds 699.99995 to 700, so
        // y = 700 / 100 = 7.0f exactly.
        const auto steps = roundHalfAwayFromZero (((double) x - start) * d / n);
        const auto y = (float) (((double) start * d + steps * n) / d);
        // The result is clamped into start..end, because rounding to the nearest step can land
        // past either bound.
        return start > y ? start : (end < y ? end : y);
    };

    juce::NormalisableRange<float> rebuilt (range.start, range.end, from0to1, to0to1, snap);
    rebuilt.interval = range.interval;
    rebuilt.skew = range.skew;
    rebuilt.symmetricSkew = false;
    return rebuilt;
}
} // namespace qv::params

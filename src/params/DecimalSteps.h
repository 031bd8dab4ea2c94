#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qv::params
{
/** A step of numerator / denominator, the denominator 10, 100 or 1000. */
struct DecimalStep
{
    int numerator = 0;
    int denominator = 1;
};

/** The decimal fraction that a float interval was written as, when one of
    tenths, hundredths or thousandths reproduces it exactly; none for an
    interval of 0, a whole interval or one no such fraction represents. */
std::optional<DecimalStep> findDecimalStep (float interval);

/** A range whose interval is a decimal fraction snaps in decimal terms, so a
    0.01 step gives 7 rather than 6.9999995: every legal value is start plus a
    whole number of steps, computed once in double and rounded once to float.
    Start, end, interval and skew stay visible to the controls; the mapping to
    and from 0..1 is the given range's own. Ranges whose interval is not such
    a fraction come back unchanged. */
juce::NormalisableRange<float> withDecimalSteps (const juce::NormalisableRange<float>& range);
} // namespace qv::params

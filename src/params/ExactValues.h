#pragma once

#include "JuceForward.h"

#include <juce_core/juce_core.h>

namespace qv::params
{
/** The same number bit for bit: -0 is not 0, and a NaN is only itself. */
bool sameBits (float a, float b) noexcept;
bool sameBits (double a, double b) noexcept;

/** Whether a saved 0..1 value agrees with the saved real value of this
    parameter: it lies in 0..1 and one of the two converts to the other bit
    for bit. A value that agrees is the one to give the host: the trip
    through the real value can land a float away from it. */
bool hostValueAgrees (const juce::RangedAudioParameter& parameter, float real, float host);

/** A saved number as restore diagnostics write it: nine decimals, so two
    values a float apart read apart. */
juce::String nineDecimals (double value);

/** Writes a saved real value bit for bit into the tree's raw value of the
    parameter with this id, the value the engine reads, when the parameter
    can hold it exactly (inside its range and on a legal step). Otherwise the
    raw value is re-derived from the parameter's 0..1 value and the result is
    false; an id no parameter has writes nothing and gives false.

    Callers set the parameter's 0..1 value from the same data first: the trip
    through 0..1 can land a float away from the stored number, this puts the
    stored number itself back. */
bool restoreExactValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);

/** Puts every parameter's default, exactly, into the tree's raw values. The
    tree fills them through an unsnapped 0..1 round trip that can land one
    float away from the default (3.9999998 for 4); call this once, right after
    the tree is built. */
void writeExactDefaults (juce::AudioProcessorValueTreeState& tree);

/** The parameter's default in real units: the declared default of a
    continuous parameter, the snapped real value of any other's 0..1 default. */
float defaultRealValue (const juce::RangedAudioParameter& parameter);
} // namespace qv::params

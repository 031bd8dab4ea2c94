#pragma once

#include "JuceForward.h"

#include <juce_core/juce_core.h>

namespace qv::params
{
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

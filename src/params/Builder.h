#pragma once

#include "params/ExactFloat.h"

namespace qv::params
{
/** Collects a parameter set in its one fixed order. The order of insertion
    is the order of the tree and of every host's parameter list, a stored
    format, so nothing is ever inserted elsewhere or removed; at the end the
    list moves, in order, into the tree's layout.

    Every parameter gets version hint 1, an empty label, the generic category
    and is automatable; a parameter that must differ is built by the caller
    and appended to `parameters` directly. */
class Builder
{
public:
    /** Appends a continuous parameter whose typed text is read back through
        its readout. A decimal interval (0.01, 0.25) is snapped in decimal. */
    ExactFloat& add (const juce::String& id, const juce::String& name,
                     juce::NormalisableRange<float> range, float defaultValue, Readout toText);

    /** `add` with the seconds readout; range and default in seconds. */
    ExactFloat& addSeconds (const juce::String& id, const juce::String& name,
                            juce::NormalisableRange<float> range, float defaultValue);

    /** Appends a choice whose real value is the index of its text. */
    juce::AudioParameterChoice& addChoice (const juce::String& id, const juce::String& name,
                                           const juce::StringArray& choices, int defaultIndex);

    juce::AudioParameterBool& addBool (const juce::String& id, const juce::String& name, bool defaultValue);

    /** Creates the continuous parameter of `add` with its text-entry function. */
    static std::unique_ptr<ExactFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                  juce::NormalisableRange<float> range, float defaultValue,
                                                  Readout toText);

    /** Moves every parameter, in order, into a layout for the tree. */
    juce::AudioProcessorValueTreeState::ParameterLayout toLayout();

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
};
} // namespace qv::params

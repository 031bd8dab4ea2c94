#pragma once

#include <juce_core/juce_core.h>

/*  The names our saved files use, once: a saved state and a user preset file
    carry each parameter as a "PARAM" element with its "id", its real value
    ("value") and its 0..1 value ("host"); a saved state and a preset's
    extras carry the effect order ("fxOrder"), a saved state the current
    preset's name ("presetName"), and a saved state and the mappings file the
    learned controllers ("MIDI_MAPPINGS", one "MAPPING" each). Inline variables: the program holds
    one pooled identifier of each, however many files include this. */

namespace qv::saved
{
inline const juce::Identifier parameterTag { "PARAM" };
inline const juce::Identifier idAttribute { "id" };
inline const juce::Identifier valueAttribute { "value" };
inline const juce::Identifier hostAttribute { "host" };
inline const juce::Identifier fxOrderProperty { "fxOrder" };
inline const juce::Identifier presetNameProperty { "presetName" };
inline const juce::Identifier midiMappingsTag { "MIDI_MAPPINGS" };
inline const juce::Identifier midiMappingTag { "MAPPING" };
} // namespace qv::saved

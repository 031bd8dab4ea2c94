#pragma once

#include "JuceIncludes.h"
#include "state/midi/MidiLearn.h"

#include <vector>

class OrvoProcessor;

/*  What an instance holds of the values its documents carry, as one tree:
    each part a child or a property of the root, each value a property, taken
    from what the instance holds (its parameters, its pin cells, its view
    fields), never through a writer or a reader of its documents. The
    instrument's own documents carry this tree of their writer as it was set
    before writing (fuzz/Seeds.h; the mappings, which only a reader or
    learning can set, from a literal list), and the suite takes it again of
    the instance that read them, so a reader that refuses a document or takes
    one value otherwise than it was set is caught by the first difference,
    named by its part and key, and not only when a second read disagrees with
    the first. */

namespace qv::fuzz::held
{
/** The parts of an instance a document carries. */
enum Part
{
    parameters = 1,    // every parameter's real and 0..1 value
    pins = 2,          // both pin sets
    gesture = 4,       // the recorded gesture
    effectOrder = 8,
    mappings = 16,     // the MIDI mappings
    seedAndView = 32,  // the project seed and how the editor was left
    currentPreset = 64 // the current preset's name and category
};

inline constexpr int ofState = parameters | pins | gesture | effectOrder | mappings | seedAndView | currentPreset;
inline constexpr int ofPreset = parameters | pins | gesture | effectOrder | currentPreset;
inline constexpr int ofMappingsFile = mappings;

/** The named parts of what the instance holds now. */
juce::ValueTree valuesOf (OrvoProcessor& instance, int parts);

/** The MAPPINGS part of a held tree for these mappings: what a document
    written from a literal list must read as, with no reader asked. */
juce::ValueTree mappingValues (const std::vector<qv::MidiLearn::Mapping>& mappings);

/** Puts `part` in `held` in place of the part of its type (appended when
    there was none). */
void replacePart (juce::ValueTree& held, const juce::ValueTree& part);

/** A settings file's values, each a property under its key. */
juce::ValueTree valuesOf (const juce::StringPairArray& settings);

/** The first value of `written` that `read` holds otherwise or lacks, or a
    value `read` holds that was not written: "PARAMETERS level: written 0.5,
    read 0.25". Empty when the two agree in every value. */
juce::String firstDifference (const juce::ValueTree& written, const juce::ValueTree& read);
} // namespace qv::fuzz::held

#pragma once

#include "state/SavedNames.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace qv::presets
{
// Names in preset files and extras trees. Inline variables: the program
// holds one pooled identifier of each, however many files include this.

/** The category attribute on the root element of a user preset file. */
inline const juce::Identifier categoryAttribute { "category" };

/** Type of a preset's extras tree. */
inline const juce::Identifier extrasType { "EXTRAS" };

/** The effect-order property of a preset's extras tree, as a saved state's. */
using saved::fxOrderProperty;

/** One preset category: the id stored in presets and files ("plucks") and
    the label shown to the player ("Plucks"). */
struct Category
{
    juce::String id;
    juce::String label;
};

/** The parameter values a preset sets, in the order they are applied: a
    parameter id and its real value in the parameter's own units (a choice
    index, 0 or 1 for a switch). */
using Values = std::vector<std::pair<juce::String, float>>;

/** A preset in memory. Copies share the extras tree, which nobody changes
    once the preset is made. */
struct Preset
{
    juce::String name;
    juce::String category;
    Values values;
    /** The state that parameters do not hold (pins, effect order, gesture),
        a tree of type "EXTRAS". */
    juce::ValueTree extras;
};
} // namespace qv::presets

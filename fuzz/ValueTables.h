#pragma once

#include "JuceIncludes.h"

#include <vector>

/*  The values that matter for each attribute a format's readers take: each
    end of its range and one past, whole numbers, halves, every value of a
    closed set (themes, views, categories, channels, parameter ids, sources
    and destinations), values with white space at either edge, and nothing at
    all; each text at its longest allowed length, one byte (or character)
    more and fewer, and with a character of several bytes across its bound;
    a list with an item twice, side by side and apart. The ranges and the
    closed sets come from the instrument's own layout (the parameter layout,
    the editor view's table, the preset categories, the matrix layout, the
    effect codes), the longest texts from its readers' bounds; they only
    make inputs, and no oracle takes its expected values from here.

    A fault behind a value (or behind two values of one element) sits where
    a byte mutation with a dictionary seldom goes: a name and every other
    byte must stay sound while one value takes one of a few texts. The value
    mutator (fuzz/main/ValueMutator.cpp) sets one or two of these at a time;
    valueSeeds() puts every value of every slot in a few documents, so the
    corpus replay meets each one on every test pass. */

namespace qv::fuzz::values
{
/** One attribute of one kind of element, and the values to try in it. */
struct Slot
{
    juce::String tag;       ///< the element's tag
    juce::String keyName;   ///< the attribute that says which element ("id" of a PARAM, "name" of a VALUE); empty: any
    juce::String keyValue;  ///< what keyName holds in the element meant
    juce::String attribute; ///< the attribute set
    juce::StringArray values;
};

/** What a text's longest length is counted in. */
enum class TextUnit
{
    bytes,      ///< of UTF-8
    characters, ///< as the framework's String counts them
};

/** The longest name of a sound device or a MIDI port the system gives
    (ALSA keeps one in 64 bytes, its end included). */
inline constexpr int longestDeviceName = 63;

/** Every slot of a format's documents (the format as fuzz/Targets.h's
    formatOf names it); empty for a format of no attributes. Message thread
    (built once, from a processor). */
const std::vector<Slot>& slotsOf (const juce::String& format);

/** The elements of `root` (itself included) the slot names. */
juce::Array<juce::XmlElement*> elementsOf (juce::XmlElement& root, const Slot& slot);

/** Documents the instrument's own documents of the format make when every
    slot takes each of its values: one document a rank of values (every
    slot at its first value, then every slot at its second, ...), and for
    the elements a document holds any number of, each pair of values of two
    of an element's attributes as one more element. Within the seeds' bound
    (fuzz/Seeds.h); message thread. */
std::vector<std::pair<juce::String, juce::MemoryBlock>> valueDocuments (const juce::String& format);

/** A document as the mutator and the seeds write it: on lines (the
    framework's one-line writer reads a null line end where an element
    holding elements follows text), with a declaration. */
juce::String textOf (const juce::XmlElement& document);
} // namespace qv::fuzz::values

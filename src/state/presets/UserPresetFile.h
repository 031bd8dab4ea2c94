#pragma once

#include "JuceForward.h"
#include "state/presets/Config.h"

#include <map>
#include <memory>

namespace qv::presets::userfile
{
/*  The user preset file: one XML document per preset. The root (the
    configuration's root tag) carries "version", "category" when one was
    chosen, and the extras' properties ("fxOrder"); its children are one
    "PARAM" (id, value, host) per parameter that presets hold, in the tree's
    order, then the extras' children ("MATRIX", "JOYSTICK_MOTION").

    Numbers are written as the shortest text that reads back as the same
    double, so every float comes back bit for bit. */

/** What a file holds, as loading needs it. */
struct Contents
{
    Values values;
    std::map<juce::String, float> hosts; ///< 0..1 values by id, the last one winning
    int version = 1;
    juce::ValueTree extras;              ///< the "EXTRAS" child, else the root as a tree
};

/** The document for the tree's current state. */
std::unique_ptr<juce::XmlElement> makeDocument (juce::AudioProcessorValueTreeState& tree,
                                                const Config& config, const juce::String& category);

/** Creates the file's folder with its parents, then writes the document over
    any file of that name, which keeps its mode. A file that is
    write-protected (its owner may not write it, or this user may not) is
    left as it is. On failure the message, for the player to read, says
    which of these went wrong, names the folder or the file on a line of its
    own and, for a folder that took no file, says why on the last line (it
    is write-protected, a file stands in its place, ...). */
juce::Result write (const juce::XmlElement& document, const juce::File& file);

/** Reads a whole file. False when it is not a regular file, is larger than
    4 MB, is refused as hostile (nested too deep, declaring a document type,
    holding a processing instruction, an attribute the framework would
    decode or one repeated, too many names), does not parse, or its root's tag is
    not the configured one (letter case aside); whyNot, when given, then says
    why in a few words ("it is larger than 4 MB"). */
bool read (const juce::File& file, const Config& config, Contents& contents, juce::String* whyNot = nullptr);

/** How much of a file a listing reads: the root's start tag, which holds the
    category, comes first and is short. */
inline constexpr size_t listingBytes = 64 * 1024;

/** The root's "category", reading at most listingBytes of the file and only
    the root's start tag: empty when that is refused, does not parse or has
    none. */
juce::String readCategory (const juce::File& file);
} // namespace qv::presets::userfile

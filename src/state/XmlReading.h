#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>

/*  Reading the XML documents the instrument keeps: saved states, user
    presets and the MIDI mappings file. All of them come from outside (a
    host's project, a folder the user fills, a file anyone can edit), so
    nothing in them may bring the process down.

    JUCE's parser descends one call per nested element, so a document nested
    a few thousand deep overflows the stack of a host's thread. Before a
    document reaches it, its structure is walked here without recursion: a
    document nested deeper than maxNesting, or one whose markup could make
    the parser read elements that the walk cannot see (a document type
    declaration, an entity other than the five named and numeric ones, a
    broken tag), is refused, and the caller says why in its one line on
    standard error. The instrument's own documents nest four deep.

    Files are read one way everywhere, so a listing and a load never disagree
    about what a file says: UTF-16 by its byte order mark, UTF-8 when the
    bytes are valid UTF-8 (a byte order mark is skipped), otherwise Latin-1,
    one character per byte. */

namespace qv::xmlreading
{
inline constexpr int maxNesting = 64;

enum class Shape
{
    fine,
    tooDeep,
    malformed
};

/** Walks the document's markup as JUCE's parser reads it, up to the root
    element's end, without descending. */
Shape checkShape (const juce::String& text, int nestingLimit = maxNesting);

/** A few words on why a document of this shape is not read ("it nests its
    elements more than 64 deep"); empty for a fine one. */
juce::String describe (Shape shape);

/** The document's root element, or null when the text does not parse or is
    refused by checkShape; then whyNot, when given, says why in a few words
    ("it nests its elements more than 64 deep"). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* whyNot = nullptr);

/** A file's text, decoded as above; at most maxBytes bytes are read (the
    rest of the file is never touched). Empty when the file cannot be read. */
juce::String readText (const juce::File& file, juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());

/** Bytes decoded as above. */
juce::String decode (const void* data, size_t sizeInBytes);
} // namespace qv::xmlreading

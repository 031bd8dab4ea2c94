#pragma once

#include "JuceForward.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/*  The one way in for every XML document the instrument reads: a host's
    saved state, a user preset (listed or loaded), the MIDI mappings file and
    the two settings files. All of them come from outside (a host's project,
    a folder the user fills, a file anyone can edit or send), so nothing in
    them may crash the process, hang it or make it read without end. The
    settings files (the editor's, and the standalone application's own) are
    then read again by JUCE's PropertiesFile, which parses the file and any
    value in it that looks like XML: it is handed only what this reader read
    and found fine, written back by our own writer
    (state/PropertiesFileCheck.h), which also refuses a settings file that is
    not UTF-8 rather than decode it as below. Nothing else hands text to
    JUCE's XML parser.

    Before a document reaches the parser, its markup is walked here without
    recursion, and refused when:
    - it is larger than maxDocumentBytes (a file is never read past that);
    - it nests its elements deeper than maxNesting: the parser descends one
      call per element and overflows a host thread's stack a few thousand
      deep;
    - it declares a document type: the parser expands the entities declared
      there without bound (one referring to itself crashed it) and may read
      files they name;
    - it holds a processing instruction other than the XML declaration at
      its start: JUCE 7.0.5's parser loops for ever on one followed by text
      inside an element ("<r><?x?>y</r>");
    - its markup could make the parser read elements that the walk cannot
      see (an entity other than the five named and numeric ones, a broken
      tag), or names that XML does not allow ("<1st>", "-x=\"1\""), which
      the parser takes and the framework asserts on;
    - an attribute's name starts with "base64:": JUCE's conversion of a
      document to a value tree decodes such an attribute and trusts the
      byte count written in it (a negative one throws, a large one
      allocates gigabytes, and the save writes them all back);
    - an element repeats an attribute, which XML does not allow: the parser
      keeps both, the value tree reads the first and the save writes the
      last, so a project would reopen with another sound than it played;
    - it uses more than maxDistinctNames names for its elements and
      attributes: the framework keeps every name in one sorted pool for the
      whole process, and adding a name moves every name after it, so a
      document of tens of thousands of names took seconds to read, growing
      with the square of their number.
    The parser then sees only the text the walk read, up to the end of the
    root element. A host's state is not handed to the parser at all: the
    walk that checks it also reads it (state/XmlDocumentRead.h), since a
    state can hold a hundred thousand children the restore only takes a
    value from. The caller says why a document was refused in its one line
    on standard error; the instrument's own documents nest four deep and use
    none of the refused markup.

    A file is read only when it is a regular file (a link to one counts):
    a folder, a device such as /dev/zero, a pipe that never ends or a socket
    is refused before it is read. Files are decoded one way everywhere, so a
    listing and a load never disagree about what a file says: UTF-16 by its
    byte order mark, UTF-8 when the bytes are valid UTF-8 (a byte order mark
    is skipped), otherwise Latin-1, one character per byte. */

namespace qv::xmlreading
{
inline constexpr int maxNesting = 64;
inline constexpr int maxDistinctNames = 1024;
inline constexpr size_t maxDocumentBytes = 4 * 1024 * 1024;

enum class Shape
{
    fine,
    tooDeep,
    documentType,
    instruction,
    encodedName,
    repeatedAttribute,
    tooManyNames,
    malformed
};

/** Walks the document's markup as JUCE's parser reads it, up to the root
    element's end, without descending. */
Shape checkShape (const juce::String& text, int nestingLimit = maxNesting);

/** A few words on why a document of this shape is not read ("it nests its
    elements more than 64 deep"); empty for a fine one. */
juce::String describe (Shape shape);

/** What a refusal for size says: "it is larger than 4 MB". */
juce::String describeTooLarge();

/** Whether a refusal is for markup that could harm the reader, as opposed
    to text that is simply not an XML document. */
bool isHostile (Shape shape) noexcept;

/** The document's root element, or null when the text is refused or does
    not parse; whyNot, when given, then says why in a few words, and shape
    (when given) what the walk found. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* whyNot = nullptr,
                                         Shape* shape = nullptr);

/** Bytes of a document (decoded as above), refused beyond maxDocumentBytes. */
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t sizeInBytes, juce::String* whyNot = nullptr,
                                         Shape* shape = nullptr);

/** Only the root's start tag, with its attributes and no children, from the
    head of a document (which may be cut anywhere after that tag). */
std::unique_ptr<juce::XmlElement> parseOuterElement (const juce::String& head, juce::String* whyNot = nullptr);

/** A whole file's document: refused when the file is not a regular file or
    holds more than maxDocumentBytes (of which no more is read). */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* whyNot = nullptr);

/** The root's start tag of a file, reading at most headBytes of it. */
std::unique_ptr<juce::XmlElement> parseOuterElementOfFile (const juce::File& file, size_t headBytes,
                                                           juce::String* whyNot = nullptr);

/** A whole file's bytes, undecoded: false (and whyNot says why) when it is
    not a regular file, cannot be opened or holds more than maxDocumentBytes
    (of which no more is read). */
bool readFile (const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot = nullptr);

/** At most `limit` bytes of a regular file, undecoded, and in `more`
    whether it holds more: false (and whyNot says why) when it is not a
    regular file or cannot be opened or read. Never waits for a writer. */
bool readBytes (const juce::File& file, size_t limit, juce::MemoryBlock& bytes, bool& more,
                juce::String* whyNot = nullptr);

/** Whether the file is a regular file, following links: the only kind read. */
bool isRegularFile (const juce::File& file);

/** Bytes decoded as above. */
juce::String decode (const void* data, size_t sizeInBytes);

/** The element as a value tree, as the framework's ValueTree::fromXml makes
    one, without the element's text (and its children's): a value tree has
    no place for text, and the framework drops each piece of it with an
    assertion. The text is removed from the element itself. */
juce::ValueTree toValueTree (juce::XmlElement& element);
} // namespace qv::xmlreading

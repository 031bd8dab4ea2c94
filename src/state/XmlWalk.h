#pragma once

#include "state/XmlReading.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

/*  The walk every document takes before anything reads it (the refusals
    are listed in XmlReading.h). It reads the markup the way JUCE's parser
    does where documents are well formed, and calls anything else malformed
    rather than guess how the parser would take it: a guess that missed an
    element could let a deep document through. It ends at the root's end
    (or, asked for the outer element only, at the end of the root's start
    tag).

    It runs over the text's own UTF-8 bytes, a character decoded where the
    markup asks what it is (a space, a name), so a 4 MB state costs no copy
    of itself. Asked to, it notes where each element and attribute lies, so
    the walk that checked a document is also what reads it
    (xmlreading::Document); elsewhere the parser is handed the text it read
    and no further. Internal to state/: the rest of the instrument reads
    through XmlReading.h. */

namespace qv::xmlreading::walk
{
/** Where a piece of the document lies in its UTF-8 text. */
struct Span
{
    std::uint32_t start = 0, length = 0;
};

struct AttributeSpan
{
    Span name, value; // the value as written, between its quotes
    bool escaped = false; // it holds an entity to decode
};

struct ElementSpan
{
    Span name;
    std::uint32_t firstAttribute = 0, attributes = 0;
    std::uint32_t end = 0; // one past its last descendant, in document order
};

/** A document's elements in document order (the root first), their
    attributes in the order written. Its text is not kept here. */
struct Record
{
    std::vector<ElementSpan> elements;
    std::vector<AttributeSpan> attributes;
};

class Walk
{
public:
    /** Walks the text, which must outlive the walk; a record, when given,
        is filled as the walk goes (a refused document leaves it partial). */
    explicit Walk (const juce::String& text, Record* record = nullptr);

    Shape run (int limit, bool outerElementOnly);

    /** Whether nothing but white space follows what the walk has read: the
        text can then go to the parser as it is, without a copy. */
    bool readAllButSpace() const noexcept;

    /** The text the walk has read, for the parser. */
    juce::String readSoFar() const;

private:
    enum class Tag
    {
        broken,
        encodedName,
        repeatedAttribute,
        tooManyNames,
        empty,
        opened
    };

    /** Where a name (a tag's or an attribute's) lies in the text. */
    struct NameSpan
    {
        size_t start, length;
    };

    juce::juce_wchar charAt (size_t k) const noexcept;
    size_t after (size_t k) const noexcept;
    juce::juce_wchar at (size_t offset) const noexcept;
    void advance() noexcept { position = after (position); }
    void advanceBy (size_t characters) noexcept
    {
        while (characters-- > 0)
            advance();
    }
    bool startsWith (const char* ascii) const noexcept { return startsWith (position, ascii); }
    bool startsWith (size_t from, const char* ascii) const noexcept;
    bool startsWithIgnoringCase (const char* ascii) const noexcept;
    bool sameName (NameSpan a, NameSpan b) const noexcept;
    bool namesRepeat() const;
    bool addDistinct (NameSpan span);
    bool skipPast (const char* endMarker, size_t openingLength);
    bool skipSpace();
    bool name();
    bool xmlName();
    bool isDeclaration() const noexcept;
    Shape skipProlog();
    Shape epilogue();
    bool entity();
    static Shape shapeOf (Tag tag) noexcept;
    Tag openTag();
    void keepElement (bool opened);
    void closeElement();

    struct NameHash
    {
        const Walk* walk;
        size_t operator() (NameSpan span) const noexcept;
    };

    struct NameEqual
    {
        const Walk* walk;
        bool operator() (NameSpan a, NameSpan b) const noexcept { return walk->sameName (a, b); }
    };

    using NameSet = std::unordered_set<NameSpan, NameHash, NameEqual>;

    const char* text;
    size_t size; // bytes up to the first zero, where the parser stops too
    size_t position = 0;
    NameSpan tagName { 0, 0 }; // of the tag being read
    std::vector<NameSpan> names; // its attributes' names
    std::vector<AttributeSpan> values; // and, when recording, where they lie
    NameSet distinctNames { 64, NameHash { this }, NameEqual { this } };
    Record* record;
    std::vector<std::uint32_t> openElements; // indices into the record
};
} // namespace qv::xmlreading::walk

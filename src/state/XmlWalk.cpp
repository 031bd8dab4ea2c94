#include "state/XmlWalk.h"

#include <algorithm>
#include <cstring>

namespace qv::xmlreading::walk
{
namespace
{
/** JUCE's own test for a character of a tag or attribute name. The
    library's test of a wide character answers for ASCII as its test of a
    byte does, without the call. */
bool isNameChar (juce::juce_wchar c) noexcept
{
    const bool letterOrDigit = c < 0x80 ? juce::CharacterFunctions::isLetterOrDigit ((char) c)
                                        : juce::CharacterFunctions::isLetterOrDigit (c);
    return letterOrDigit || c == '_' || c == '-' || c == ':' || c == '.';
}

/** JUCE's own test for white space, without the library call for the
    visible ASCII characters, which are never space. */
bool isSpace (juce::juce_wchar c) noexcept
{
    return (c <= ' ' || c >= 0x7f) && juce::CharacterFunctions::isWhitespace (c);
}

std::uint32_t offset32 (size_t offset) noexcept
{
    return (std::uint32_t) offset;
}
} // namespace

Walk::Walk (const juce::String& textToWalk, Record* recordToFill)
    : text (textToWalk.toRawUTF8()), size (std::strlen (text)), record (recordToFill)
{
    // Places are kept in 32 bits: only a document within the reader's bound is recorded.
    jassert (record == nullptr || size < 0xFFFFFFFFu);
    if (record != nullptr)
    {
        // Room for as many elements as the text has '<' and attributes as it
        // has '=': growing the record as it went moved it about a third of
        // the walk's time in a state of a million tiny elements.
        record->elements.reserve ((size_t) std::count (text, text + size, '<'));
        record->attributes.reserve ((size_t) std::count (text, text + size, '='));
    }
}

/*  Every character is decoded as the parser decodes it: a text from
    outside may spell a '<' or a quote in more bytes than it needs, or hold
    a stray byte the parser reads as the end, and the walk must see what the
    parser sees. An ASCII byte is its own character. */
juce::juce_wchar Walk::charAt (size_t k) const noexcept
{
    if (k >= size)
        return 0;
    const auto byte = (unsigned char) text[k];
    if (byte < 0x80)
        return (juce::juce_wchar) byte;
    return juce::CharPointer_UTF8 (text + k).getAndAdvance();
}

size_t Walk::after (size_t k) const noexcept
{
    if (k >= size)
        return size;
    if ((unsigned char) text[k] < 0x80)
        return k + 1;
    auto p = juce::CharPointer_UTF8 (text + k);
    p.getAndAdvance();
    return std::min (size, (size_t) (p.getAddress() - text));
}

juce::juce_wchar Walk::at (size_t offset) const noexcept
{
    auto k = position;
    for (; offset > 0 && k < size; --offset)
        k = after (k);
    return charAt (k);
}

bool Walk::startsWith (size_t from, const char* ascii) const noexcept
{
    for (size_t i = 0; ascii[i] != 0; ++i, from = after (from))
        if (charAt (from) != (juce::juce_wchar) (unsigned char) ascii[i])
            return false;
    return true;
}

bool Walk::startsWithIgnoringCase (const char* ascii) const noexcept
{
    auto k = position;
    for (size_t i = 0; ascii[i] != 0; ++i, k = after (k))
        if (juce::CharacterFunctions::toLowerCase (charAt (k)) != (juce::juce_wchar) (unsigned char) ascii[i])
            return false;
    return true;
}

/** Names compare by their characters, however many bytes spell them. */
bool Walk::sameName (NameSpan a, NameSpan b) const noexcept
{
    if (a.length == b.length && std::memcmp (text + a.start, text + b.start, a.length) == 0)
        return true;
    auto j = a.start, k = b.start;
    for (; j < a.start + a.length && k < b.start + b.length; j = after (j), k = after (k))
        if (charAt (j) != charAt (k))
            return false;
    return j == a.start + a.length && k == b.start + b.length;
}

size_t Walk::NameHash::operator() (NameSpan span) const noexcept
{
    std::uint32_t h = 0x811C9DC5u;
    for (auto k = span.start; k < span.start + span.length; k = walk->after (k))
        h = (h ^ (std::uint32_t) walk->charAt (k)) * 16777619u;
    return (size_t) h;
}

/** Whether the tag just read names an attribute twice. A tag of a few
    attributes compares them pairwise; one of thousands hashes them, so the
    walk stays linear in the tag however many it holds. */
bool Walk::namesRepeat() const
{
    constexpr size_t fewNames = 8;
    if (names.size() <= fewNames)
    {
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = i + 1; j < names.size(); ++j)
                if (sameName (names[i], names[j]))
                    return true;
        return false;
    }

    NameSet seen (names.size() * 2, NameHash { this }, NameEqual { this });
    for (const auto& span : names)
        if (! seen.insert (span).second)
            return true;
    return false;
}

/** Counts a name among the document's distinct ones; false past the limit. */
bool Walk::addDistinct (NameSpan span)
{
    distinctNames.insert (span);
    return distinctNames.size() <= (size_t) maxDistinctNames;
}

/** Moves past the first end marker after skipping the opening one. */
bool Walk::skipPast (const char* endMarker, size_t openingLength)
{
    advanceBy (openingLength);
    while (at (0) != 0)
    {
        if (startsWith (endMarker))
        {
            advanceBy (std::strlen (endMarker));
            return true;
        }
        advance();
    }
    return false;
}

bool Walk::skipSpace()
{
    const auto start = position;
    for (auto c = at (0); c != 0 && isSpace (c); c = at (0))
        advance();
    return position != start;
}

bool Walk::name()
{
    const auto start = position;
    for (auto c = at (0); c != 0 && isNameChar (c); c = at (0))
        advance();
    return position != start;
}

/** A name the parser makes an element or attribute of: the parser reads one
    from any run of name characters ("1st", "-x"), and the framework asserts
    on those that XML does not allow (a digit, a dash or a dot first). */
bool Walk::xmlName()
{
    const auto start = position;
    if (! name())
        return false;
    // Every ASCII name character is one XML allows inside a name, so an
    // ASCII name stands or falls by its first; others ask the framework.
    const bool ascii = std::all_of (text + start, text + position, [] (char c) { return (unsigned char) c < 0x80; });
    if (ascii)
        return juce::CharacterFunctions::isLetter (text[start]) || text[start] == '_' || text[start] == ':';
    return juce::XmlElement::isValidXmlName (
        juce::String (juce::CharPointer_UTF8 (text + start), juce::CharPointer_UTF8 (text + position)));
}

/** The XML declaration as the parser takes it: "<?xml" first in the text
    (after white space), then anything up to "?>". */
bool Walk::isDeclaration() const noexcept
{
    return startsWith ("<?xml") && (juce::CharacterFunctions::isWhitespace (at (5)) || (at (5) == '?' && at (6) == '>'));
}

/** The XML declaration, white space and comments before the root. */
Shape Walk::skipProlog()
{
    skipSpace();
    if (isDeclaration() && ! skipPast ("?>", 5))
        return Shape::malformed;
    for (;;)
    {
        skipSpace();
        if (startsWith ("<!--"))
        {
            if (! skipPast ("-->", 4))
                return Shape::malformed;
        }
        else if (startsWith ("<?"))
        {
            return Shape::instruction;
        }
        else if (startsWithIgnoringCase ("<!doctype"))
        {
            return Shape::documentType;
        }
        else
        {
            return at (0) == '<' && at (1) != '!' ? Shape::fine : Shape::malformed;
        }
    }
}

/** After the root the parser reads nothing; an instruction or a document
    type there is refused all the same, as before the root. */
Shape Walk::epilogue()
{
    const auto end = position;
    for (;;)
    {
        skipSpace();
        if (startsWith ("<!--") && skipPast ("-->", 4))
            continue;
        const auto shape = startsWith ("<?") ? Shape::instruction
                           : startsWithIgnoringCase ("<!doctype") ? Shape::documentType
                                                                   : Shape::fine;
        position = end;
        return shape;
    }
}

/** The five named entities and numeric ones, as JUCE reads them. */
bool Walk::entity()
{
    advance(); // '&'
    for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (startsWithIgnoringCase (named))
        {
            advanceBy (std::strlen (named));
            return true;
        }
    }
    if (at (0) != '#')
        return false;
    advance();
    const bool hex = at (0) == 'x' || at (0) == 'X';
    if (hex)
        advance();
    int digits = 0;
    while (hex ? juce::CharacterFunctions::getHexDigitValue (at (0)) >= 0 : (at (0) >= '0' && at (0) <= '9'))
    {
        advance();
        ++digits;
    }
    if (digits == 0 || digits > (hex ? 8 : 12) || at (0) != ';')
        return false;
    advance();
    return true;
}

Shape Walk::shapeOf (Tag tag) noexcept
{
    switch (tag)
    {
        case Tag::encodedName: return Shape::encodedName;
        case Tag::repeatedAttribute: return Shape::repeatedAttribute;
        case Tag::tooManyNames: return Shape::tooManyNames;
        case Tag::broken:
        case Tag::empty:
        case Tag::opened: break;
    }
    return Shape::malformed;
}

/** A start tag: its name, then name="value" pairs, no name twice and none
    that the framework would decode. */
Walk::Tag Walk::openTag()
{
    advance(); // '<'
    const auto tagStart = position;
    if (! xmlName())
        return Tag::broken;
    tagName = { tagStart, position - tagStart };
    if (! addDistinct (tagName))
        return Tag::tooManyNames;
    names.clear();
    values.clear();
    for (;;)
    {
        const bool spaced = skipSpace();
        if (startsWith ("/>"))
        {
            advanceBy (2);
            return namesRepeat() ? Tag::repeatedAttribute : Tag::empty;
        }
        if (at (0) == '>')
        {
            advance();
            return namesRepeat() ? Tag::repeatedAttribute : Tag::opened;
        }
        const auto nameStart = position;
        if (! spaced || ! xmlName())
            return Tag::broken;
        if (startsWith (nameStart, "base64:"))
            return Tag::encodedName;
        names.push_back ({ nameStart, position - nameStart });
        if (! addDistinct (names.back()))
            return Tag::tooManyNames;
        skipSpace();
        if (at (0) != '=')
            return Tag::broken;
        advance();
        skipSpace();
        const auto quote = at (0);
        if (quote != '"' && quote != '\'')
            return Tag::broken;
        advance();
        const auto valueStart = position;
        bool escaped = false;
        while (at (0) != quote)
        {
            if (at (0) == 0)
                return Tag::broken;
            if (at (0) == '&')
            {
                escaped = true;
                if (! entity())
                    return Tag::broken;
            }
            else
            {
                advance();
            }
        }
        if (record != nullptr)
            values.push_back ({ { offset32 (nameStart), offset32 (names.back().length) },
                                { offset32 (valueStart), offset32 (position - valueStart) },
                                escaped });
        advance();
    }
}

void Walk::keepElement (bool opened)
{
    if (record == nullptr)
        return;
    const auto index = offset32 (record->elements.size());
    record->elements.push_back ({ { offset32 (tagName.start), offset32 (tagName.length) },
                                  offset32 (record->attributes.size()),
                                  offset32 (values.size()),
                                  index + 1 });
    record->attributes.insert (record->attributes.end(), values.begin(), values.end());
    if (opened)
        openElements.push_back (index);
}

void Walk::closeElement()
{
    if (record == nullptr || openElements.empty())
        return;
    record->elements[openElements.back()].end = offset32 (record->elements.size());
    openElements.pop_back();
}

Shape Walk::run (int limit, bool outerElementOnly)
{
    if (const auto prolog = skipProlog(); prolog != Shape::fine)
        return prolog;

    int depth = 0;
    switch (const auto tag = openTag())
    {
        case Tag::broken:
        case Tag::encodedName:
        case Tag::repeatedAttribute:
        case Tag::tooManyNames: return shapeOf (tag);
        case Tag::empty:
            if (outerElementOnly)
                return Shape::fine;
            keepElement (false);
            return epilogue();
        case Tag::opened: depth = 1; break;
    }
    if (outerElementOnly)
        return Shape::fine;
    if (depth > limit)
        return Shape::tooDeep;
    keepElement (true);

    while (depth > 0)
    {
        const auto c = at (0);
        if (c == 0)
            return Shape::malformed; // an element is never closed
        if (c == '&')
        {
            if (! entity())
                return Shape::malformed;
            continue;
        }
        if (c != '<')
        {
            advance();
            continue;
        }

        // What follows '<' tells a start tag from the rest without trying
        // each marker in turn: a state can hold a million start tags.
        const auto next = at (1);
        if (next == '!' && startsWith ("<!--"))
        {
            if (! skipPast ("-->", 4))
                return Shape::malformed;
        }
        else if (next == '!' && startsWith ("<![CDATA["))
        {
            if (! skipPast ("]]>", 9))
                return Shape::malformed;
        }
        else if (next == '?')
        {
            return Shape::instruction;
        }
        else if (next == '/')
        {
            advanceBy (2);
            if (! name())
                return Shape::malformed;
            skipSpace();
            if (at (0) != '>')
                return Shape::malformed;
            advance();
            --depth;
            closeElement();
        }
        else
        {
            switch (const auto tag = openTag())
            {
                case Tag::broken:
                case Tag::encodedName:
                case Tag::repeatedAttribute:
                case Tag::tooManyNames: return shapeOf (tag);
                case Tag::empty: keepElement (false); break;
                case Tag::opened:
                    keepElement (true);
                    if (++depth > limit)
                        return Shape::tooDeep;
                    break;
            }
        }
    }
    return epilogue();
}

bool Walk::readAllButSpace() const noexcept
{
    for (auto k = position; k < size; k = after (k))
        if (! juce::CharacterFunctions::isWhitespace (charAt (k)))
            return false;
    return true;
}

juce::String Walk::readSoFar() const
{
    // The characters as the walk decoded them, each in its shortest form, as
    // the parser was always handed them when text followed the root.
    std::vector<juce::juce_wchar> characters;
    characters.reserve (position + 1);
    for (size_t k = 0; k < position; k = after (k))
        characters.push_back (charAt (k));
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace qv::xmlreading::walk

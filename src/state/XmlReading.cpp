#include "state/XmlReading.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::xmlreading
{
namespace
{
/** JUCE's own test for a character of a tag or attribute name. */
bool isNameChar (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/*  The walk reads the markup the way JUCE's parser does where documents are
    well formed, and calls anything else malformed rather than guess how the
    parser would take it: a guess that missed an element could let a deep
    document through. */
class Walk
{
public:
    explicit Walk (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());
        chars.push_back (0);
    }

    Shape run (int limit)
    {
        if (! skipProlog())
            return Shape::malformed;

        int depth = 0;
        switch (openTag())
        {
            case Tag::broken: return Shape::malformed;
            case Tag::empty: return Shape::fine;
            case Tag::opened: depth = 1; break;
        }
        if (depth > limit)
            return Shape::tooDeep;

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
                ++position;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return Shape::malformed;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>", 9))
                    return Shape::malformed;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return Shape::malformed;
            }
            else if (startsWith ("</"))
            {
                position += 2;
                if (! name())
                    return Shape::malformed;
                skipSpace();
                if (at (0) != '>')
                    return Shape::malformed;
                ++position;
                --depth;
            }
            else
            {
                switch (openTag())
                {
                    case Tag::broken: return Shape::malformed;
                    case Tag::empty: break;
                    case Tag::opened:
                        if (++depth > limit)
                            return Shape::tooDeep;
                        break;
                }
            }
        }
        return Shape::fine;
    }

private:
    enum class Tag
    {
        broken,
        empty,
        opened
    };

    juce::juce_wchar at (size_t offset) const noexcept
    {
        const auto k = position + offset;
        return k < chars.size() ? chars[k] : 0;
    }

    bool startsWith (const char* text) const noexcept
    {
        for (size_t k = 0; text[k] != 0; ++k)
            if (at (k) != (juce::juce_wchar) (unsigned char) text[k])
                return false;
        return true;
    }

    bool startsWithIgnoringCase (const char* text) const noexcept
    {
        for (size_t k = 0; text[k] != 0; ++k)
            if (juce::CharacterFunctions::toLowerCase (at (k)) != (juce::juce_wchar) (unsigned char) text[k])
                return false;
        return true;
    }

    /** Moves past the first end marker after skipping the opening one. */
    bool skipPast (const char* endMarker, size_t openingLength)
    {
        position += openingLength;
        while (at (0) != 0)
        {
            if (startsWith (endMarker))
            {
                position += std::strlen (endMarker);
                return true;
            }
            ++position;
        }
        return false;
    }

    bool skipSpace()
    {
        const auto start = position;
        while (at (0) != 0 && juce::CharacterFunctions::isWhitespace (at (0)))
            ++position;
        return position != start;
    }

    bool name()
    {
        const auto start = position;
        while (at (0) != 0 && isNameChar (at (0)))
            ++position;
        return position != start;
    }

    /** White space, comments and processing instructions (the XML
        declaration among them) before the root. A document type declaration
        is refused: its entities can expand into elements. */
    bool skipProlog()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return at (0) == '<' && at (1) != '!';
            }
        }
    }

    /** The five named entities and numeric ones, as JUCE reads them. */
    bool entity()
    {
        ++position;
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (named))
            {
                position += std::strlen (named);
                return true;
            }
        }
        if (at (0) != '#')
            return false;
        ++position;
        const bool hex = at (0) == 'x' || at (0) == 'X';
        if (hex)
            ++position;
        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue (at (0)) >= 0 : (at (0) >= '0' && at (0) <= '9'))
        {
            ++position;
            ++digits;
        }
        if (digits == 0 || digits > (hex ? 8 : 12) || at (0) != ';')
            return false;
        ++position;
        return true;
    }

    /** A start tag: its name, then name="value" pairs. */
    Tag openTag()
    {
        ++position; // '<'
        if (! name())
            return Tag::broken;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                position += 2;
                return Tag::empty;
            }
            if (at (0) == '>')
            {
                ++position;
                return Tag::opened;
            }
            if (! spaced || ! name())
                return Tag::broken;
            skipSpace();
            if (at (0) != '=')
                return Tag::broken;
            ++position;
            skipSpace();
            const auto quote = at (0);
            if (quote != '"' && quote != '\'')
                return Tag::broken;
            ++position;
            while (at (0) != quote)
            {
                if (at (0) == 0)
                    return Tag::broken;
                if (at (0) == '&')
                {
                    if (! entity())
                        return Tag::broken;
                }
                else
                {
                    ++position;
                }
            }
            ++position;
        }
    }

    std::vector<juce::juce_wchar> chars;
    size_t position = 0;
};

bool isUtf16 (const juce::uint8* bytes, size_t size) noexcept
{
    return size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
}
} // namespace

Shape checkShape (const juce::String& text, int nestingLimit)
{
    return Walk (text).run (nestingLimit);
}

juce::String describe (Shape shape)
{
    switch (shape)
    {
        case Shape::fine: break;
        case Shape::tooDeep: return "it nests its elements more than " + juce::String (maxNesting) + " deep";
        case Shape::malformed: return "it is not well-formed XML";
    }
    return {};
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* whyNot)
{
    const auto shape = checkShape (text);
    if (shape == Shape::fine)
        if (auto root = juce::XmlDocument::parse (text))
            return root;
    if (whyNot != nullptr)
        *whyNot = shape == Shape::fine ? juce::String ("it does not parse as XML") : describe (shape);
    return nullptr;
}

juce::String decode (const void* data, size_t sizeInBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || sizeInBytes == 0)
        return {};
    if (isUtf16 (bytes, sizeInBytes))
        return juce::String::createStringFromData (data, (int) sizeInBytes);

    size_t start = 0;
    if (sizeInBytes >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        start = 3;
    const auto* text = reinterpret_cast<const char*> (bytes + start);
    const auto length = sizeInBytes - start;
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);

    std::vector<juce::juce_wchar> latin1;
    latin1.reserve (length + 1);
    for (size_t i = 0; i < length && bytes[start + i] != 0; ++i)
        latin1.push_back ((juce::juce_wchar) bytes[start + i]);
    latin1.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (latin1.data()));
}

juce::String readText (const juce::File& file, juce::int64 maxBytes)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};

    juce::MemoryBlock block;
    const auto read = in.readIntoMemoryBlock (block, (ssize_t) std::min<juce::int64> (maxBytes, std::numeric_limits<ssize_t>::max()));
    auto size = (size_t) read;

    // A head cut inside a multi-byte character loses that character, not the
    // whole file's reading as UTF-8.
    if ((juce::int64) size >= maxBytes && ! isUtf16 (static_cast<const juce::uint8*> (block.getData()), size))
    {
        const auto* bytes = static_cast<const juce::uint8*> (block.getData());
        for (size_t back = 1; back <= 3 && back <= size; ++back)
        {
            const auto b = bytes[size - back];
            if ((b & 0xC0) == 0x80)
                continue; // a continuation byte: look further back for its lead
            const size_t expected = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
            if (expected > back)
                size -= back;
            break;
        }
    }
    return decode (block.getData(), size);
}
} // namespace qv::xmlreading

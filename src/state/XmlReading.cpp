#include "state/XmlReading.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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
    document through. It ends at the root's end (or, asked for the outer
    element only, at the end of the root's start tag), and the parser is
    handed the text up to there and no further. */
class Walk
{
public:
    explicit Walk (const juce::String& text)
    {
        chars.reserve ((size_t) text.length() + 1);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());
        chars.push_back (0);
    }

    Shape run (int limit, bool outerElementOnly)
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
            case Tag::empty: return outerElementOnly ? Shape::fine : epilogue();
            case Tag::opened: depth = 1; break;
        }
        if (outerElementOnly)
            return Shape::fine;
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
                return Shape::instruction;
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
                switch (const auto tag = openTag())
                {
                    case Tag::broken:
                    case Tag::encodedName:
                    case Tag::repeatedAttribute:
                    case Tag::tooManyNames: return shapeOf (tag);
                    case Tag::empty: break;
                    case Tag::opened:
                        if (++depth > limit)
                            return Shape::tooDeep;
                        break;
                }
            }
        }
        return epilogue();
    }

    /** Whether nothing but white space follows what the walk has read: the
        text can then go to the parser as it is, without a copy. */
    bool readAllButSpace() const noexcept
    {
        for (auto k = position; k + 1 < chars.size(); ++k)
            if (! juce::CharacterFunctions::isWhitespace (chars[k]))
                return false;
        return true;
    }

    /** The text the walk has read, for the parser. */
    juce::String readSoFar() const
    {
        // Straight from the walk's characters: a copy of them, grown by its
        // terminator, took a third of the time a large state took to read.
        const auto* start = chars.data();
        return juce::String (juce::CharPointer_UTF32 (start),
                             juce::CharPointer_UTF32 (start + std::min (position, chars.size() - 1)));
    }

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

    juce::juce_wchar at (size_t offset) const noexcept
    {
        const auto k = position + offset;
        return k < chars.size() ? chars[k] : 0;
    }

    bool startsWith (const char* text) const noexcept
    {
        return startsWith (position, text);
    }

    bool startsWith (size_t from, const char* text) const noexcept
    {
        for (size_t k = 0; text[k] != 0; ++k)
            if (from + k >= chars.size() || chars[from + k] != (juce::juce_wchar) (unsigned char) text[k])
                return false;
        return true;
    }

    bool sameName (NameSpan a, NameSpan b) const noexcept
    {
        return a.length == b.length && std::equal (chars.begin() + (std::ptrdiff_t) a.start,
                                                    chars.begin() + (std::ptrdiff_t) (a.start + a.length),
                                                    chars.begin() + (std::ptrdiff_t) b.start);
    }

    /** Whether the tag just read names an attribute twice. A tag of a few
        attributes compares them pairwise; one of thousands hashes them, so
        the walk stays linear in the tag however many it holds. */
    bool namesRepeat() const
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
    bool addDistinct (NameSpan span)
    {
        distinctNames.insert (span);
        return distinctNames.size() <= (size_t) maxDistinctNames;
    }

    struct NameHash
    {
        const Walk* walk;
        size_t operator() (NameSpan span) const noexcept
        {
            std::uint32_t h = 0x811C9DC5u;
            for (size_t k = span.start; k < span.start + span.length; ++k)
                h = (h ^ (std::uint32_t) walk->chars[k]) * 16777619u;
            return (size_t) h;
        }
    };

    struct NameEqual
    {
        const Walk* walk;
        bool operator() (NameSpan a, NameSpan b) const noexcept { return walk->sameName (a, b); }
    };

    using NameSet = std::unordered_set<NameSpan, NameHash, NameEqual>;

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

    /** A name the parser makes an element or attribute of: the parser reads
        one from any run of name characters ("1st", "-x"), and the framework
        asserts on those that XML does not allow (a digit, a dash or a dot
        first). */
    bool xmlName()
    {
        const auto start = position;
        return name()
               && juce::XmlElement::isValidXmlName (juce::String (juce::CharPointer_UTF32 (chars.data() + start),
                                                                  juce::CharPointer_UTF32 (chars.data() + position)));
    }

    /** The XML declaration as the parser takes it: "<?xml" first in the
        text (after white space), then anything up to "?>". */
    bool isDeclaration() const noexcept
    {
        return startsWith ("<?xml") && (juce::CharacterFunctions::isWhitespace (at (5)) || (at (5) == '?' && at (6) == '>'));
    }

    /** The XML declaration, white space and comments before the root. */
    Shape skipProlog()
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
    Shape epilogue()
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

    static Shape shapeOf (Tag tag) noexcept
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

    /** A start tag: its name, then name="value" pairs, no name twice and
        none that the framework would decode. */
    Tag openTag()
    {
        ++position; // '<'
        const auto tagStart = position;
        if (! xmlName())
            return Tag::broken;
        if (! addDistinct ({ tagStart, position - tagStart }))
            return Tag::tooManyNames;
        names.clear();
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                position += 2;
                return namesRepeat() ? Tag::repeatedAttribute : Tag::empty;
            }
            if (at (0) == '>')
            {
                ++position;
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
    std::vector<NameSpan> names; // of the tag being read
    NameSet distinctNames { 64, NameHash { this }, NameEqual { this } };
};

bool isUtf16 (const juce::uint8* bytes, size_t size) noexcept
{
    return size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
}

/** The walk's verdict and, for a fine document, what the parser makes of
    the text the walk read. */
std::unique_ptr<juce::XmlElement> walkThenParse (const juce::String& text, bool outerElementOnly,
                                                 juce::String* whyNot, Shape* shapeSeen)
{
    Walk walk (text);
    const auto shape = walk.run (maxNesting, outerElementOnly);
    if (shapeSeen != nullptr)
        *shapeSeen = shape;
    if (shape == Shape::fine)
        if (auto root = juce::XmlDocument (walk.readAllButSpace() ? text : walk.readSoFar()).getDocumentElement (outerElementOnly))
            return root;
    if (whyNot != nullptr)
        *whyNot = shape == Shape::fine ? juce::String ("it does not parse as XML") : describe (shape);
    return nullptr;
}

} // namespace

/*  The file is opened without waiting (a pipe with no writer would block the
    open for ever) and checked for what it is once open, so a file swapped
    for a link to a device between a listing and a read is still refused. */
bool readBytes (const juce::File& file, size_t limit, juce::MemoryBlock& bytes, bool& more, juce::String* whyNot)
{
    const auto fail = [whyNot] (const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };
    more = false;
    bytes.reset();

#if JUCE_WINDOWS
    if (! file.existsAsFile())
        return fail ("it is not a regular file");
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return fail ("it cannot be opened");
    in.readIntoMemoryBlock (bytes, (ssize_t) limit);
    more = ! in.isExhausted();
    return true;
#else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail ("it cannot be opened");
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return fail ("it is not a regular file");
    }

    // One byte past the limit tells a file of exactly the limit from a longer one.
    std::vector<char> buffer (std::min<size_t> (limit + 1, (size_t) std::max<off_t> (info.st_size, 0) + 1));
    size_t filled = 0;
    for (;;)
    {
        if (filled == buffer.size())
        {
            if (filled > limit)
                break;
            buffer.resize (std::min (limit + 1, filled * 2 + 4096));
        }
        const auto got = ::read (fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close (fd);
            return fail ("it cannot be read");
        }
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    ::close (fd);
    more = filled > limit;
    bytes.append (buffer.data(), std::min (filled, limit));
    return true;
#endif
}

Shape checkShape (const juce::String& text, int nestingLimit)
{
    return Walk (text).run (nestingLimit, false);
}

juce::String describe (Shape shape)
{
    switch (shape)
    {
        case Shape::fine: break;
        case Shape::tooDeep: return "it nests its elements more than " + juce::String (maxNesting) + " deep";
        case Shape::documentType: return "it declares a document type, whose entities are not read";
        case Shape::instruction: return "it holds a processing instruction other than the XML declaration";
        case Shape::encodedName: return "it has an attribute named \"base64:...\", which the framework would decode unchecked";
        case Shape::repeatedAttribute: return "it repeats an attribute on one element";
        case Shape::tooManyNames:
            return "it uses more than " + juce::String (maxDistinctNames) + " different names for its elements and attributes";
        case Shape::malformed: return "it is not well-formed XML";
    }
    return {};
}

juce::String describeTooLarge()
{
    return "it is larger than " + juce::String ((int) (maxDocumentBytes / (1024 * 1024))) + " MB";
}

bool isHostile (Shape shape) noexcept
{
    return shape == Shape::tooDeep || shape == Shape::documentType || shape == Shape::instruction
           || shape == Shape::encodedName || shape == Shape::repeatedAttribute || shape == Shape::tooManyNames;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* whyNot, Shape* shape)
{
    return walkThenParse (text, false, whyNot, shape);
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t sizeInBytes, juce::String* whyNot, Shape* shape)
{
    if (sizeInBytes > maxDocumentBytes)
    {
        if (whyNot != nullptr)
            *whyNot = describeTooLarge();
        if (shape != nullptr)
            *shape = Shape::malformed;
        return nullptr;
    }
    return parse (decode (data, sizeInBytes), whyNot, shape);
}

std::unique_ptr<juce::XmlElement> parseOuterElement (const juce::String& head, juce::String* whyNot)
{
    return walkThenParse (head, true, whyNot, nullptr);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* whyNot)
{
    juce::MemoryBlock bytes;
    bool more = false;
    if (! readBytes (file, maxDocumentBytes, bytes, more, whyNot))
        return nullptr;
    if (more)
    {
        if (whyNot != nullptr)
            *whyNot = describeTooLarge();
        return nullptr;
    }
    return parse (decode (bytes.getData(), bytes.getSize()), whyNot);
}

bool readFile (const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot)
{
    bool more = false;
    if (! readBytes (file, maxDocumentBytes, bytes, more, whyNot))
        return false;
    if (more)
    {
        bytes.reset();
        if (whyNot != nullptr)
            *whyNot = describeTooLarge();
        return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseOuterElementOfFile (const juce::File& file, size_t headBytes, juce::String* whyNot)
{
    juce::MemoryBlock block;
    bool more = false;
    if (! readBytes (file, headBytes, block, more, whyNot))
        return nullptr;

    // A head cut inside a multi-byte character loses that character, not the
    // whole head's reading as UTF-8.
    auto size = block.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    if (more && ! isUtf16 (bytes, size))
    {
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
    return parseOuterElement (decode (bytes, size), whyNot);
}

bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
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

namespace
{
void dropText (juce::XmlElement& element)
{
    // The walk holds a document to maxNesting, so this recursion is shallow.
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropText (*child);
}
} // namespace

juce::ValueTree toValueTree (juce::XmlElement& element)
{
    dropText (element);
    return juce::ValueTree::fromXml (element);
}
} // namespace qv::xmlreading

/*
 * Makes up the single route from bytes or text to a parsed XML element. Files are read by
 * readBytes under a byte limit and decoded by decode. The walk then checks the text, and only text
 * the walk found fine reaches juce::XmlDocument, cut to the root's end when something follows it.
 * The parse variants differ only in where the text comes from and whether just the root's start
 * tag is wanted. describe and describeTooLarge supply the words for each refusal, and toValueTree
 * strips text before the framework's conversion.
 */
#include "state/XmlReading.h"

#include "state/XmlWalk.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
using walk::Walk;

bool isUtf16 (const juce::uint8* bytes, size_t size) noexcept
{
    // A UTF-16 byte order mark in either byte order.
    return size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
}

/** The walk's verdict and, for a fine document, what the parser makes of
    the text the walk read. */
std::unique_ptr<juce::XmlElement> walkThenParse (const juce::String& text, bool outerElementOnly,
                                                 juce::String* whyNot, Shape* shapeSeen)
{
    // Walked without a record: here the walk only judges, and the parser builds the elements.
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
    // Outputs are reset first, so any failure leaves empty bytes and more false.
    more = false;
    bytes.reset();

#if JUCE_WINDOWS
    if (! file.existsAsFile())
        return fail ("it is not a regular file");
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return fail ("it cannot be opened");
    in.readIntoMemoryBlock (bytes, (ssize_t) limit);
    // The stream stops at limit, so anything left unread means the file is longer.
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
    // Example: with limit 100 and a 1000-byte file the buffer holds 101. It fills, filled > limit
    // ends the loop, more is set and 100 bytes are kept.
    for (;;)
    {
        if (filled == buffer.size())
        {
            if (filled > limit)
                break;
            // When the size from fstat was too small, the buffer grows by doubling plus 4096,
            // never past limit + 1.
            buffer.resize (std::min (limit + 1, filled * 2 + 4096));
        }
        const auto got = ::read (fd, buffer.data() + filled, buffer.size() - filled);
        // A read cut short by a signal is retried rather than taken as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close (fd);
            return fail ("it cannot be read");
        }
        // Zero bytes read is end of file.
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    ::close (fd);
    more = filled > limit;
    // The extra byte only tells whether there is more; it is never handed back.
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
        // Fine has no words, so it falls through to the empty string.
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
    // maxDocumentBytes is 4 * 1024 * 1024, so this divides to 4 and reads "it is larger than 4
    // MB".
    return "it is larger than " + juce::String ((int) (maxDocumentBytes / (1024 * 1024))) + " MB";
}

bool isHostile (Shape shape) noexcept
{
    // Only fine and malformed are left out: malformed text is taken as simply not a document.
    return shape == Shape::tooDeep || shape == Shape::documentType || shape == Shape::instruction
           || shape == Shape::encodedName || shape == Shape::repeatedAttribute || shape == Shape::tooManyNames;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* whyNot, Shape* shape)
{
    return walkThenParse (text, false, whyNot, shape);
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t sizeInBytes, juce::String* whyNot, Shape* shape)
{
    // Checked before decoding; the shape then says malformed and whyNot gives the size.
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
    // The walk stops once the root's start tag is read, and the parser reads only that element.
    return walkThenParse (head, true, whyNot, nullptr);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* whyNot)
{
    juce::MemoryBlock bytes;
    bool more = false;
    if (! readBytes (file, maxDocumentBytes, bytes, more, whyNot))
        return nullptr;
    // A file past the limit is refused whole; the head already read is not parsed.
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
        // Cleared so a caller never holds part of an oversized file.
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
    // Only a UTF-8 head that was cut is trimmed; a UTF-16 head keeps its size.
    if (more && ! isUtf16 (bytes, size))
    {
        // Looks back at most three bytes for a lead byte. A head ending E2 82 finds lead E2 two
        // back, expecting 3 > 2, and drops both bytes. One ending E2 82 AC expects 3, which is not
        // more than 3, and keeps them.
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
    // stat follows links, so a link to a regular file counts and a link to a device does not.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

juce::String decode (const void* data, size_t sizeInBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // A null pointer or no bytes gives an empty string.
    if (bytes == nullptr || sizeInBytes == 0)
        return {};
    if (isUtf16 (bytes, sizeInBytes))
        return juce::String::createStringFromData (data, (int) sizeInBytes);

    size_t start = 0;
    // A UTF-8 byte order mark is skipped, not made part of the text.
    if (sizeInBytes >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        start = 3;
    const auto* text = reinterpret_cast<const char*> (bytes + start);
    const auto length = sizeInBytes - start;
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);

    std::vector<juce::juce_wchar> latin1;
    latin1.reserve (length + 1);
    // Each byte becomes the code point of the same value, so 0xE9 gives U+00E9. A zero byte ends
    // the text there.
    for (size_t i = 0; i < length && bytes[start + i] != 0; ++i)
        latin1.push_back ((juce::juce_wchar) bytes[start + i]);
    // The terminator marks the end for CharPointer_UTF32.
    latin1.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (latin1.data()));
}

namespace
{
void dropText (juce::XmlElement& element)
{
    // The walk holds a document to maxNesting, so this recursion is shallow.
    element.deleteAllTextElements();
    // Each child loses its text too, down the whole tree.
    for (auto* child : element.getChildIterator())
        dropText (*child);
}
} // namespace

juce::ValueTree toValueTree (juce::XmlElement& element)
{
    // The caller's element is changed in place and keeps no text afterwards.
    dropText (element);
    return juce::ValueTree::fromXml (element);
}
} // namespace qv::xmlreading

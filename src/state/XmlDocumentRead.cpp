/*
 * Turns a document's bytes into a Document that keeps the walk's decoded text and the record of
 * where each element and attribute lies in it. Accessors take an element index, look up its byte
 * spans and decode a name or value only when asked. Elements are recorded in document order, each
 * with the index one past its last descendant. So an element and everything inside it are one
 * contiguous range, and its children are reached by jumping from end to end. The spans are byte
 * offsets into the text kept, so text and record must always come from the same walk, which is why
 * read walks a second time when it shortens the text.
 */
#include "state/XmlDocumentRead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv::xmlreading
{
namespace
{
struct NamedEntity
{
    const char* name;
    char character;
};

// Each name carries its ';', so a match consumes the whole entity; the walk accepts the same five.
constexpr NamedEntity namedEntities[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };
} // namespace

Document::Document (juce::String textRead, walk::Record recordOfIt) : text (std::move (textRead)), record (std::move (recordOfIt))
{
}

bool Document::matches (walk::Span span, juce::StringRef name) const noexcept
{
    // Plain bytes first: for an ASCII name spelled in its shortest form this is the only test run.
    const auto* bytes = name.text.getAddress();
    const auto* start = text.toRawUTF8() + span.start;
    if (std::strlen (bytes) == span.length && std::memcmp (start, bytes, span.length) == 0)
        return true;
    // The framework reads a longer spelling of a character as the character,
    // so a name spelled so is still the name.
    if (std::none_of (start, start + span.length, [] (char c) { return (unsigned char) c >= 0x80; }))
        return false;
    // Decodes the span and the wanted name character by character, failing as soon as they differ
    // or the span runs out first.
    auto written = juce::CharPointer_UTF8 (start);
    const auto* end = start + span.length;
    for (auto wanted = name.text; ! wanted.isEmpty(); )
        if (written.getAddress() >= end || written.getAndAdvance() != wanted.getAndAdvance())
            return false;
    // The span must be used up exactly: a span "ab" does not match the name "a".
    return written.getAddress() >= end;
}

juce::String Document::textOf (walk::Span span) const
{
    const auto* start = text.toRawUTF8() + span.start;
    // Spans are byte offsets into the UTF-8 of text, so the string is cut by address, not by
    // character index.
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + span.length));
}

juce::String Document::tagName (int element) const
{
    return textOf (record.elements[(size_t) element].name);
}

bool Document::hasTagName (int element, juce::StringRef name) const noexcept
{
    return matches (record.elements[(size_t) element].name, name);
}

const walk::AttributeSpan* Document::find (int element, juce::StringRef name) const noexcept
{
    const auto& e = record.elements[(size_t) element];
    // An element's attributes sit together in record.attributes from firstAttribute on; the walk
    // refuses repeated names, so the first match is the only one.
    for (auto k = e.firstAttribute; k < e.firstAttribute + e.attributes; ++k)
        if (matches (record.attributes[k].name, name))
            return &record.attributes[k];
    return nullptr;
}

bool Document::hasAttribute (int element, juce::StringRef name) const noexcept
{
    return find (element, name) != nullptr;
}

juce::String Document::attribute (int element, juce::StringRef name) const
{
    const auto* found = find (element, name);
    // A missing attribute and an empty value both give an empty string; hasAttribute tells them
    // apart.
    return found != nullptr ? valueOf (*found) : juce::String();
}

/*  Decoded as the framework's parser decodes a value, with its own string
    operations, so every value reads exactly as it did: the text between
    entities copied as it stands, a numeric entity past Unicode's range or
    of nothing ("&#0;") appended as the parser appends it. The walk has
    checked every entity. */
juce::String Document::valueOf (const walk::AttributeSpan& attribute) const
{
    // A value without '&' needs no decoding and is copied straight from the text.
    if (! attribute.escaped)
        return textOf (attribute.value);

    auto input = juce::CharPointer_UTF8 (text.toRawUTF8() + attribute.value.start);
    const auto* end = text.toRawUTF8() + attribute.value.start + attribute.value.length;
    juce::String result;
    while (input.getAddress() < end)
    {
        const auto run = input;
        // Gathers the run of plain characters up to the next '&' and appends it in one call.
        while (input.getAddress() < end && *input != '&')
            ++input;
        if (input != run)
            result.appendCharPointer (run, input);
        if (input.getAddress() >= end)
            break;

        ++input; // '&'
        bool named = false;
        for (const auto& [name, character] : namedEntities)
        {
            const auto length = (int) std::strlen (name);
            // Compared without regard to case over the whole name with its ';', so "&AMP;" and
            // "&amp;" both give '&'.
            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                result += character;
                input += length;
                named = true;
                break;
            }
        }
        if (named)
            continue;

        // Not a named entity, so the walk's check leaves only '#' here.
        ++input; // '#'
        std::int64_t code = 0;
        if (*input == 'x' || *input == 'X')
        {
            for (++input; *input != ';'; ++input)
                code = (code << 4) | juce::CharacterFunctions::getHexDigitValue (*input);
        }
        else
        {
            for (; *input != ';'; ++input)
                code = code * 10 + ((int) *input - '0');
        }
        ++input; // ';'
        result << (juce::juce_wchar) code;
    }
    return result;
}

// The range from element to end (element) is the element and all its descendants. For <a
// x="1"><b/></a> this gives 4 for a, 5 for x and 4 for b, 13 in all.
size_t Document::leastWrittenBytes (int element) const noexcept
{
    size_t bytes = 0;
    for (auto k = element; k < end (element); ++k)
    {
        const auto& e = record.elements[(size_t) k];
        bytes += 3 + e.name.length; // <name/>
        for (auto a = e.firstAttribute; a < e.firstAttribute + e.attributes; ++a)
            bytes += 4 + record.attributes[a].name.length; // ' name=""'
    }
    return bytes;
}

std::vector<std::pair<juce::String, juce::var>> Document::attributes (int element) const
{
    const auto& e = record.elements[(size_t) element];
    std::vector<std::pair<juce::String, juce::var>> result;
    // Sized once from the record's attribute count, so the loop never reallocates.
    result.reserve (e.attributes);
    for (auto k = e.firstAttribute; k < e.firstAttribute + e.attributes; ++k)
        result.emplace_back (textOf (record.attributes[k].name), juce::var (valueOf (record.attributes[k])));
    return result;
}

void Document::copyAttributes (int element, juce::ValueTree& tree) const
{
    const auto& e = record.elements[(size_t) element];
    for (auto k = e.firstAttribute; k < e.firstAttribute + e.attributes; ++k)
    {
        const auto& attribute = record.attributes[k];
        // The walk refuses repeated names, so no property here overwrites one set earlier on the
        // same tree.
        tree.setProperty (juce::Identifier (textOf (attribute.name)), juce::var (valueOf (attribute)), nullptr);
    }
}

juce::ValueTree Document::toValueTree (int element, int levels) const
{
    // Children are found from element + 1 on, each step jumping to end (child) to skip that
    // child's descendants. With levels 0 only the element and its attributes are built; with 1 its
    // children come too, without theirs.
    juce::ValueTree tree { juce::Identifier (tagName (element)) };
    copyAttributes (element, tree);
    // The walk holds a document to maxNesting, so this recursion is shallow.
    if (levels > 0)
        for (auto child = element + 1; child < end (element); child = end (child))
            tree.appendChild (toValueTree (child, levels - 1), nullptr);
    return tree;
}

std::unique_ptr<Document> read (const void* data, size_t sizeInBytes, juce::String* whyNot, Shape* shape)
{
    // Fills whichever of shape and whyNot the caller passed and yields null, converted to the
    // unique_ptr return.
    const auto refuse = [&] (Shape seen, const juce::String& why)
    {
        if (shape != nullptr)
            *shape = seen;
        if (whyNot != nullptr)
            *whyNot = why;
        return nullptr;
    };
    // Checked before decoding so an oversized buffer is never copied; the refusal is reported as
    // malformed with the size's own words.
    if (sizeInBytes > maxDocumentBytes)
        return refuse (Shape::malformed, describeTooLarge());

    auto text = decode (data, sizeInBytes);
    walk::Record record;
    // The same walk that checks the text also fills the record.
    walk::Walk walk (text, &record);
    auto seen = walk.run (maxNesting, false);
    if (seen == Shape::fine && ! walk.readAllButSpace())
    {
        // What follows the root is never read, and the parser was handed the
        // rest as the walk decoded it: the same characters, each in its
        // shortest form. That text is read here, as it was there.
        text = walk.readSoFar();
        // The old record's spans point into the replaced text, so it is cleared before the new
        // text is walked.
        record = {};
        seen = walk::Walk (text, &record).run (maxNesting, false);
    }
    if (seen != Shape::fine)
        return refuse (seen, describe (seen));
    // Shape is written on success too, so a caller's variable always says fine when a document
    // comes back.
    if (shape != nullptr)
        *shape = seen;
    return std::make_unique<Document> (std::move (text), std::move (record));
}
} // namespace qv::xmlreading

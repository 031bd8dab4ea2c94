/*
 * Copies a value tree into plain Element lists by writing it to JUCE's binary form and reading
 * that back in one recursive pass. Writes an Element tree as an XML document in the layout of
 * XmlElement's text writer, with the same attribute escaping and the shortest float or double text
 * for numbers. Writing stops as soon as the stream passes its byte limit. Element's find and set
 * search attributes in order, and new names keep their place at the end.
 */
#include "state/PlainTree.h"

#include "params/NumberText.h"

namespace qv::plaintree
{
namespace
{
/** Reads one element of a tree's binary form (ValueTree::writeToStream):
    its type, its properties as name and value, then its children. */
Element readElement (juce::InputStream& in)
{
    Element element;
    element.type = in.readString();
    const auto numProperties = in.readCompressedInt();
    // A negative count from the stream reserves nothing, and the loop below then runs zero times.
    element.attributes.reserve ((size_t) juce::jmax (0, numProperties));
    for (int i = 0; i < numProperties; ++i)
    {
        auto name = in.readString();
        // The name is read into its own variable first because argument evaluation order is
        // unspecified, so reading both inside the call could take the value before the name.
        element.attributes.emplace_back (std::move (name), juce::var::readFromStream (in));
    }
    const auto numChildren = in.readCompressedInt();
    element.children.reserve ((size_t) juce::jmax (0, numChildren));
    for (int i = 0; i < numChildren; ++i)
        element.children.push_back (readElement (in));
    return element;
}

/** JUCE's writer's set of characters written as they are. */
constexpr bool isWrittenPlain (juce::juce_wchar c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (const char* p = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *p != 0; ++p)
        if (c == (juce::juce_wchar) *p)
            return true;
    return false;
}

/** Text escaped as JUCE's writer escapes an attribute's value. */
void writeEscaped (juce::OutputStream& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Only characters in the plain set are written as raw bytes, so the cast to char loses
        // nothing; any other character becomes a reference, e.g. 'é' (233) as &#233;.
        if (isWrittenPlain (c))
            out.writeByte ((char) c);
        else if (c == '&')
            out << "&amp;";
        else if (c == '"')
            out << "&quot;";
        else if (c == '>')
            out << "&gt;";
        else if (c == '<')
            out << "&lt;";
        else
            out << "&#" << (int) c << ';';
    }
}

juce::String textOf (const juce::var& value)
{
    if (! value.isDouble())
        return value.toString();
    const auto number = (double) value;
    const auto asFloat = (float) number;
    // A double that survives a trip through float, such as 0.5, is written as the float's shortest
    // text; 0.1 held as a double does not survive it and gets the double's text.
    return (double) asFloat == number ? numbertext::fromFloat (asFloat) : numbertext::fromDouble (number);
}

constexpr const char* newLine = "\r\n";
constexpr int lineWrapLength = 60;

class Writer
{
public:
    Writer (juce::OutputStream& output, size_t limit) : out (output), limitBytes (limit) {}

    /** As XmlElement::writeElementAsText writes an element at this
        indentation (-1: on one line). */
    bool element (const Element& e, int indentation)
    {
        if (indentation >= 0)
            out.writeRepeatedByte (' ', (size_t) indentation);
        // The element's own start is still indented, but -1 then passes to every child, so nothing
        // inside it breaks a line.
        if (e.oneLine)
            indentation = -1;

        out << '<' << e.type;
        // Wrapped attributes line up one column past the tag name, e.g. indentation 2 and type
        // "PARAM" give 8 spaces.
        const auto attributeIndentation = (size_t) (indentation + e.type.length() + 1);
        int lineLength = 0;
        for (const auto& [name, value] : e.attributes)
        {
            // Binary values never come from our documents (the reader refuses
            // the attributes the framework would decode into them).
            if (value.isBinaryData())
                continue;
            // A break comes only once the line's attributes exceed 60 bytes, so a line can run
            // past 60 by one attribute.
            if (lineLength > lineWrapLength && indentation >= 0)
            {
                out << newLine;
                out.writeRepeatedByte (' ', attributeIndentation);
                lineLength = 0;
            }
            const auto start = out.getPosition();
            out << ' ' << name << "=\"";
            writeEscaped (out, textOf (value));
            out << '"';
            lineLength += (int) (out.getPosition() - start);
            // The limit is checked after each attribute, so on failure the stream holds a partial
            // document.
            if (tooLong())
                return false;
        }

        if (e.children.empty())
        {
            out << "/>";
            return ! tooLong();
        }

        out << '>';
        for (const auto& child : e.children)
        {
            if (indentation >= 0)
                out << newLine;
            // A child's failure returns at once, and every caller up the recursion stops with it.
            if (! element (child, indentation >= 0 ? indentation + 2 : -1))
                return false;
        }
        if (indentation >= 0)
        {
            out << newLine;
            out.writeRepeatedByte (' ', (size_t) indentation);
        }
        out << "</" << e.type << '>';
        return ! tooLong();
    }

private:
    // limitBytes is a stream position, not a count, because writeDocument adds the stream's
    // starting position to it.
    bool tooLong() const { return (size_t) out.getPosition() > limitBytes; }

    juce::OutputStream& out;
    size_t limitBytes;
};
} // namespace

const juce::var* Element::find (const juce::String& name) const noexcept
{
    for (const auto& attribute : attributes)
        if (attribute.first == name)
            return &attribute.second;
    return nullptr;
}

void Element::set (const juce::String& name, const juce::var& value)
{
    for (auto& attribute : attributes)
    {
        if (attribute.first == name)
        {
            attribute.second = value;
            return;
        }
    }
    attributes.emplace_back (name, value);
}

Element fromValueTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream binary;
    tree.writeToStream (binary);
    // With false, the input stream reads the output's buffer in place, so binary must outlive in.
    juce::MemoryInputStream in (binary.getData(), binary.getDataSize(), false);
    return readElement (in);
}

bool writeDocument (const Element& root, juce::OutputStream& out, size_t limitBytes)
{
    const auto start = out.getPosition();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << newLine << newLine;
    // Offsetting the limit by start makes the declaration count toward limitBytes.
    Writer writer (out, limitBytes + (size_t) start);
    if (! writer.element (root, 0))
        return false;
    out << newLine;
    // The final line break can carry a document that fit past the limit, hence this last check.
    return (size_t) (out.getPosition() - start) <= limitBytes;
}
} // namespace qv::plaintree

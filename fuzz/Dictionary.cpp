#include "fuzz/Dictionary.h"

#include <cstdio>
#include <set>
#include <string>

namespace qv::fuzz
{
namespace dictionary
{
namespace
{
/** Longer values are data (base64 blocks, gestures), not words of the format. */
constexpr int longestValue = 40;

std::string quoted (const juce::String& text)
{
    std::string line ("\"");
    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if (c == '"' || c == '\\')
            line += std::string ("\\") + (char) c;
        else if (c >= 0x20 && c < 0x7F)
            line += (char) c;
        else
        {
            char hex[5];
            std::snprintf (hex, sizeof (hex), "\\x%02X", c);
            line += hex;
        }
    }
    return line + "\"";
}

void collect (const juce::XmlElement& element, std::set<std::string>& entries)
{
    if (element.isTextElement())
        return;
    entries.insert (quoted ("<" + element.getTagName()));
    entries.insert (quoted ("</" + element.getTagName() + ">"));
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto value = element.getAttributeValue (i);
        entries.insert (quoted (" " + name + "=\""));
        // With the space before it, the pair inserted after a tag's name
        // or after another value's closing quote is well formed.
        if (value.length() <= longestValue)
            entries.insert (quoted (" " + name + "=\"" + value + "\""));
    }
    for (auto* child : element.getChildIterator())
        collect (*child, entries);
}
} // namespace
} // namespace dictionary

juce::String dictionaryOf (const std::vector<Seed>& documents)
{
    std::set<std::string> entries;
    for (const auto& document : documents)
        if (const auto root = juce::parseXML (document.bytes.toString()))
            dictionary::collect (*root, entries);
    // The markup every XML format shares, where the readers' guard looks hardest.
    if (! entries.empty())
        for (const char* markup : { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!--", "-->", "<![CDATA[", "]]>", "/>",
                                    "<?", "?>", "<!DOCTYPE", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#", "&#x", "\r\n" })
            entries.insert (dictionary::quoted (markup));
    juce::String text;
    for (const auto& entry : entries)
        text << entry << "\n";
    return text;
}
} // namespace qv::fuzz

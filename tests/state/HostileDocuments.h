#pragma once

#include "JuceIncludes.h"

#include <functional>
#include <vector>

/*  Documents that once crashed the process, hung it for ever or made it
    read without end, each made for any of the instrument's three kinds of
    XML document (a saved state, a user preset, the MIDI mappings file). */

namespace hostiledocuments
{
/** What each reader's document holds when it is fine: a value to set, or a
    controller mapping. */
struct Reader
{
    juce::String root;
    juce::String good;
};

inline const Reader stateReader { "OrvoPL7", "<PARAM id=\"level\" value=\"-7.5\"/>" };
inline const Reader presetReader { "OrvoPreset", "<PARAM id=\"level\" value=\"-7.5\"/>" };
inline const Reader mappingsReader { "MIDI_MAPPINGS", "<MAPPING channel=\"1\" cc=\"7\" param=\"cutoff\"/>" };

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** A document of the reader's kind: the root with a category, the good
    content, then `inside`. */
inline juce::String document (const Reader& r, const juce::String& inside, const juce::String& rootAttributes = {})
{
    return "<" + r.root + " category=\"pads\"" + rootAttributes + ">" + r.good + inside + "</" + r.root + ">";
}

inline juce::String nested (int depth)
{
    return juce::String::repeatedString ("<deep>", depth) + juce::String::repeatedString ("</deep>", depth);
}

/** Attributes no reader knows: " u0=\"1\" u1=\"1\" ...". */
inline juce::String unknownAttributes (int count)
{
    juce::MemoryOutputStream text; // one growing buffer: appending to a juce::String copies it whole each time
    for (int i = 0; i < count; ++i)
        text << " u" << i << "=\"1\"";
    return text.toString();
}

/** About `bytes` of elements no reader knows, under long names with many
    long attributes: indenting them and wrapping each attribute under its
    tag's name once grew a saved state 25 times. */
inline juce::String unknownElements (size_t bytes)
{
    juce::MemoryOutputStream element;
    element << "<" << juce::String::repeatedString ("t", 2000);
    for (int a = 0; a < 100; ++a)
        element << " a" << a << "=\"" << juce::String::repeatedString ("v", 55) << "\"";
    element << "/>";

    juce::MemoryOutputStream text;
    text << "<w><w>";
    while (text.getDataSize() < bytes)
        text << element.toString();
    text << "</w></w>";
    return text.toString();
}

enum class Outcome
{
    refused, // nothing changes; a load or a mappings file says why in one line
    read     // the document applies
};

struct Case
{
    const char* name;
    std::function<juce::MemoryBlock (const Reader&)> make;
    Outcome outcome;
    const char* reason;       // what the line on standard error says of a refusal
    const char* listed;       // the category the listing reads from the head
    bool stateSaysWhy = true; // a saved state that is just not XML is ignored silently, as ever
};

inline std::vector<Case> hostileCases()
{
    const auto text = [] (std::function<juce::String (const Reader&)> f)
    { return [f] (const Reader& r) { return bytesOf (f (r)); }; };

    return {
        { "an instruction then text inside the root", text ([] (const Reader& r) { return document (r, "<?x?>y"); }),
          Outcome::refused, "processing instruction", "pads" },
        { "an instruction then text inside a child",
          text ([] (const Reader& r) { return document (r, "<CHILD a=\"1\"><?x?>y</CHILD>"); }),
          Outcome::refused, "processing instruction", "pads" },
        { "an instruction before the root",
          text ([] (const Reader& r) { return "<?xml version=\"1.0\"?><?x y?>" + document (r, {}); }),
          Outcome::refused, "processing instruction", "" },
        { "an instruction after the root", text ([] (const Reader& r) { return document (r, {}) + "\n<?x y?>\n"; }),
          Outcome::refused, "processing instruction", "pads" },
        { "an entity referring to itself",
          text ([] (const Reader& r) { return "<!DOCTYPE " + r.root + " [<!ENTITY a \"&&a;\">]>"
                                              + document (r, "<x v=\"&a;\"/>", " note=\"&a;\""); }),
          Outcome::refused, "document type", "" },
        { "two entities referring to each other",
          text ([] (const Reader& r) { return "<!DOCTYPE " + r.root + " [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>"
                                              + document (r, "&a;"); }),
          Outcome::refused, "document type", "" },
        { "an external entity",
          text ([] (const Reader& r) { return "<!DOCTYPE " + r.root + " [<!ENTITY x SYSTEM \"/dev/zero\">]>"
                                              + document (r, "&x;"); }),
          Outcome::refused, "document type", "" },
        { "an external document type",
          text ([] (const Reader& r) { return "<!DOCTYPE " + r.root + " SYSTEM \"/etc/passwd\">" + document (r, {}); }),
          Outcome::refused, "document type", "" },
        { "a billion laughs",
          text ([] (const Reader& r)
          {
              juce::String declarations = "<!ENTITY l0 \"lol\">";
              for (int i = 1; i <= 9; ++i)
                  declarations << "<!ENTITY l" << i << " \"" << juce::String::repeatedString ("&l" + juce::String (i - 1) + ";", 10) << "\">";
              return "<!DOCTYPE " + r.root + " [" + declarations + "]>" + document (r, "&l9;");
          }),
          Outcome::refused, "document type", "" },
        { "an unterminated comment", text ([] (const Reader& r) { return document (r, "<!-- ").dropLastCharacters (r.root.length() + 3); }),
          Outcome::refused, "not well-formed", "pads", false },
        { "an unterminated character data section",
          text ([] (const Reader& r) { return document (r, "<![CDATA[ ").dropLastCharacters (r.root.length() + 3); }),
          Outcome::refused, "not well-formed", "pads", false },
        { "elements nested 100,000 deep", text ([] (const Reader& r) { return document (r, nested (100000)); }),
          Outcome::refused, "more than 64 deep", "pads" },
        { "an attribute the framework decodes, with a negative count",
          text ([] (const Reader& r) { return document (r, {}, " base64:x=\"-1.\""); }),
          Outcome::refused, "base64:", "" },
        { "one of a huge count on an element inside",
          text ([] (const Reader& r) { return document (r, "<CHILD base64:x=\"1000000000.\"/>"); }),
          Outcome::refused, "base64:", "pads" },
        { "an attribute repeated",
          text ([] (const Reader& r) { return document (r, "<PARAM id=\"level\" value=\"-7.0\" value=\"-20.0\"/>"); }),
          Outcome::refused, "repeats an attribute", "pads" },
        { "an attribute repeated on the root", text ([] (const Reader& r) { return document (r, {}, " category=\"leads\""); }),
          Outcome::refused, "repeats an attribute", "" },
        { "an effect order of almost 4 MB",
          text ([] (const Reader& r) { return document (r, {}, " fxOrder=\"ht,tr,ch,fl,dl,rv" + juce::String::repeatedString ("v", 4000000) + "\""); }),
          Outcome::read, "", "" },
        { "80,000 unknown attributes on the root", text ([] (const Reader& r) { return document (r, {}, unknownAttributes (80000)); }),
          Outcome::refused, "different names", "" },
        { "a thousand unknown attributes on the root", text ([] (const Reader& r) { return document (r, {}, unknownAttributes (1000)); }),
          Outcome::read, "", "pads" },
        { "unknown elements that indenting and wrapping would grow 25 times",
          text ([] (const Reader& r) { return document (r, unknownElements (176 * 1024)); }), Outcome::read, "", "pads" },
        { "a parameter's id under another tag", text ([] (const Reader& r) { return document (r, "<OTHER id=\"level\" value=\"-7.5\"/>"); }),
          Outcome::read, "", "pads" },
        { "a 3 MB attribute",
          text ([] (const Reader& r) { return document (r, {}, " junk=\"" + juce::String::repeatedString ("a", 3 << 20) + "\""); }),
          Outcome::read, "", "" /* the listing reads 64 KB, less than the root's start tag */ },
        { "more than 4 MB",
          text ([] (const Reader& r) { return document (r, "<!--" + juce::String::repeatedString ("b", 5 << 20) + "-->"); }),
          Outcome::refused, "larger than 4 MB", "pads" },
        { "binary noise",
          [] (const Reader&)
          {
              juce::MemoryBlock noise (4096);
              juce::Random random (43);
              for (size_t i = 0; i < noise.getSize(); ++i)
                  noise[i] = (char) random.nextInt (256);
              return noise;
          },
          Outcome::refused, "not well-formed", "", false },
        { "a document cut in half",
          text ([] (const Reader& r)
          {
              const auto whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 + document (r, juce::String::repeatedString ("\r\n  <OTHER a=\"1\"/>", 20));
              return whole.substring (0, whole.length() / 2);
          }),
          Outcome::refused, "not well-formed", "pads", false },
        { "UTF-16 with a byte order mark",
          [] (const Reader& r)
          {
              juce::MemoryOutputStream out;
              out.writeByte ((char) 0xFF);
              out.writeByte ((char) 0xFE);
              for (auto c : document (r, {}, " note=\"Caf" + juce::String::charToString (0xE9) + "\""))
                  out.writeShort ((short) c);
              return out.getMemoryBlock();
          },
          Outcome::read, "", "pads" },
        { "Latin-1 bytes",
          [] (const Reader& r)
          {
              auto bytes = bytesOf (document (r, {}, " note=\"Caf#\""));
              for (size_t i = 0; i < bytes.getSize(); ++i)
                  if (bytes[i] == '#')
                      bytes[i] = (char) 0xE9;
              return bytes;
          },
          Outcome::read, "", "pads" },
    };
}

} // namespace hostiledocuments

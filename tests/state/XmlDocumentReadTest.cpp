#include <gtest/gtest.h>

#include "state/XmlDocumentRead.h"
#include "state/XmlReading.h"
#include "state/XmlReadingOracle.h"

#include <cstring>
#include <string>

namespace xml_document_read_test
{

/*  The host's state is read by the walk alone, never by the framework's
    parser: for every document, what the walk reads must be what the parser
    read from the same bytes (the same tree, values decoded alike), and a
    document one refuses the other refuses for the same reason. The parser's
    way in (xmlreading::parse, then a value tree) is the oracle. */

namespace
{
using xmlreadingoracle::differenceFromTheParser;

/** The text's bytes as they stand (a character spelled in a longer form
    included, which the framework would count in its shortest). */
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), std::strlen (text.toRawUTF8()) };
}

juce::MemoryBlock rawBytes (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

juce::String nested (int depth)
{
    juce::String text;
    for (int i = 0; i < depth; ++i)
        text << "<d" << i << " k=\"" << i << "&amp;\">";
    for (int i = depth; --i >= 0;)
        text << "</d" << i << ">";
    return text;
}

/** A document with every piece of markup the reader walks over or decodes. */
const juce::String everything = juce::String::fromUTF8 ("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- before -->\r\n"
                                "<OrvoPL7 stateVersion=\"1\" fxOrder='chorus,delay' name=\"a &amp; b &lt;&gt;\">\r\n"
                                "  <PARAM id=\"level\" value=\"-7.5\" host=\"0.25\"/>\r\n"
                                "  <PARAM\tid='cut&#111;ff'\r\n         value = \"1&#x30;00\"/>text &amp; more\r\n"
                                "  <!-- <PARAM id=\"drive\" value=\"1\"/> -->\r\n"
                                "  <![CDATA[<PARAM id=\"decay\" value=\"2\"/>]]>\r\n"
                                "  <MATRIX><PIN src=\"lfo1\" dst=\"cutoff\" depth=\"0.5\"/><EMPTY></EMPTY ></MATRIX>\r\n"
                                "  <FUTURE q='say \"hi\"' a=\"it&apos;s \xc3\xa9\"/>\r\n"
                                "</OrvoPL7 >\r\n<!-- after -->\r\n");
} // namespace

TEST (XmlDocumentRead, ReadsEveryDocumentAsTheParserDoes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "markup of every kind", bytesOf (everything) },
        { "the five named entities, in any letter case",
          bytesOf ("<r a=\"&amp;&lt;&gt;&quot;&apos;\" b=\"&AMP;&Lt;&gT;&QUOT;&Apos;x\"/>") },
        { "numeric entities", bytesOf ("<r c=\"&#65;&#x42;&#X43;&#233;&#x2192;&#x1F600;&#0065;\" d=\"&#0;x&#x0;\"/>") },
        { "numeric entities past Unicode's range",
          bytesOf ("<r e=\"&#x110000;|&#xD800;|&#xFFFFFFFF;|&#999999999999;|&#4294967296;\"/>") },
        { "quotes of both kinds, each inside the other", bytesOf ("<r a='x\"y' b=\"x'y\" c = \"spaced\" d='' e=\"\"/>") },
        { "line breaks and tabs inside values, kept as written", bytesOf ("<r a=\"one\r\ntwo\nthree\tfour\r\" b=\"&#10;&#13;\"/>") },
        { "an entity at each end of a value", bytesOf ("<r a=\"&amp;x&gt;\" b=\"&lt;\"/>") },
        { "text, entities and character data between children",
          bytesOf ("<r>a &amp; b<e/>c&#60;d<![CDATA[<f g=\"1\"/>]]><h/>  </r>") },
        { "end tags that name another element", bytesOf ("<r><a x=\"1\"></b><c/></r>") },
        { "values beyond ASCII",
          bytesOf (juce::String::fromUTF8 ("<r a=\"valeur \xc3\xa9 \xf0\x9f\x98\x80\"><c b='\xe5\x80\xa4&amp;\xc3\xa9'/></r>")) },
        { "an empty root, then anything", bytesOf ("<r/>junk<<") },
        { "64 deep with values", bytesOf (nested (64)) },
        { "bytes that are not UTF-8, read as Latin-1", rawBytes (std::string ("<r a=\"\xe9\xff\" b=\"&lt;\xe9\"/>")) },
        { "UTF-16 with its byte order mark", rawBytes (std::string ("\xff\xfe<\0r\0 \0a\0=\0\"\0\xe9\0\"\0/\0>\0", 22)) },
        { "a zero byte ends the text", rawBytes (std::string ("<r a=\"1\"/>\0<x", 13)) },
        // The parser decodes a character spelled in more bytes than it
        // needs as the character: a quote, a '<', an '&' or a '>'.
        { "markup spelled in longer forms",
          rawBytes ("<r a=\"x\xc0\xa2 b=\"y\xc0\xbc\" c=\"\xc0\xa6" "amp;\xc0\xa6#x41\xc0\xbb\"><!-- --\xc0\xbe<e f=\"1\"/></r>") },
        { "longer forms and text after the root", rawBytes ("<r a=\"\xc0\xa1\xe0\x81\x81\"/> tail <") },
        { "white space of every kind between attributes", bytesOf ("<r\ta=\"1\"\nb=\"2\"\r\n c=\"3\" \t/>") },
    };
    for (const auto& c : cases)
    {
        EXPECT_NE (qv::xmlreading::read (c.bytes.getData(), c.bytes.getSize()), nullptr) << c.name;
        EXPECT_EQ (differenceFromTheParser (c.bytes.getData(), c.bytes.getSize()).toStdString(), "") << c.name;
    }
}

TEST (XmlDocumentRead, RefusesWhatTheWalkRefusesForTheSameReason)
{
    struct Case
    {
        const char* name;
        juce::String text;
        const char* reason;
    };
    const Case cases[] = {
        { "a tag's name the walk refuses", "<r><1st/></r>", "not well-formed" },
        { "an attribute's name the walk refuses", "<r -x=\"1\"/>", "not well-formed" },
        { "a name that is only a dot", "<r><. a=\"1\"/></r>", "not well-formed" },
        { "an entity not among the five", "<r a=\"&nbsp;\"/>", "not well-formed" },
        { "a numeric entity of nine hex digits", "<r a=\"&#x000000041;\"/>", "not well-formed" },
        { "a numeric entity without its end", "<r a=\"&#65\"/>", "not well-formed" },
        { "an attribute never closed", "<r a=\"1/>", "not well-formed" },
        { "attributes without space between them", "<r a=\"1\"b=\"2\"/>", "not well-formed" },
        { "an element never closed", "<r><e>", "not well-formed" },
        { "a comment never closed", "<r><!-- </r>", "not well-formed" },
        { "character data never closed", "<r><![CDATA[ </r>", "not well-formed" },
        { "an encoded attribute", "<r><e base64:v=\"AAAA\"/></r>", "framework would decode" },
        { "a repeated attribute", "<r><e v=\"1\" v=\"2\"/></r>", "repeats an attribute" },
        { "an attribute repeated in a longer form", juce::String::fromUTF8 ("<r a=\"1\" \xc1\xa1=\"2\"/>"), "repeats an attribute" },
        { "a document type", "<!DOCTYPE r><r/>", "document type" },
        { "an instruction", "<r><?x?>y</r>", "processing instruction" },
        { "65 deep", nested (65), "more than 64 deep" },
        { "nothing", "", "not well-formed" },
    };
    for (const auto& c : cases)
    {
        const auto bytes = bytesOf (c.text);
        juce::String whyNot;
        EXPECT_EQ (qv::xmlreading::read (bytes.getData(), bytes.getSize(), &whyNot), nullptr) << c.name;
        EXPECT_TRUE (whyNot.contains (c.reason)) << c.name << ": " << whyNot;
        EXPECT_EQ (differenceFromTheParser (bytes.getData(), bytes.getSize()).toStdString(), "") << c.name;
    }

    juce::MemoryBlock tooLarge (qv::xmlreading::maxDocumentBytes + 1, true);
    juce::String whyNot;
    EXPECT_EQ (qv::xmlreading::read (tooLarge.getData(), tooLarge.getSize(), &whyNot), nullptr);
    EXPECT_EQ (whyNot, qv::xmlreading::describeTooLarge());
}

// A host can hand over a block cut anywhere: inside a name, an entity, a
// multi-byte character, a comment. Every cut reads as the parser reads it.
TEST (XmlDocumentRead, ADocumentCutAtEveryPointReadsAsTheParserReadsIt)
{
    const auto bytes = bytesOf (everything);
    int read = 0;
    for (size_t cut = 0; cut <= bytes.getSize(); ++cut)
    {
        EXPECT_EQ (differenceFromTheParser (bytes.getData(), cut).toStdString(), "") << "cut at " << cut;
        read += qv::xmlreading::read (bytes.getData(), cut) != nullptr ? 1 : 0;
    }
    // Only the cuts after the root's end tag hold a whole document.
    const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto rootEnd = raw.find ("</OrvoPL7 >") + std::strlen ("</OrvoPL7 >");
    EXPECT_EQ (read, (int) (raw.size() - rootEnd + 1));
}
} // namespace xml_document_read_test

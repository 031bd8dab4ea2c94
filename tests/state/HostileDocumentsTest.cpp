#include <gtest/gtest.h>

#include "state/Complaints.h"
#include "state/SavedStateRig.h"
#include "state/XmlReading.h"
#include "state/midi/MidiLearnRig.h"
#include "state/presets/PresetRig.h"
#include "support/ProcessorTime.h"

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace hostile_documents_test
{

/*  Documents from outside the instrument (a host's saved block, a file in
    the preset folder, the MIDI mappings file) that once brought the process
    down or held up the host's thread: elements nested thousands deep, which
    overflowed the parser's stack, and tens of thousands of unknown ids,
    which made a restore take a minute. */

namespace
{
using Shape = qv::xmlreading::Shape;

juce::String nestedElements (int depth)
{
    return juce::String::repeatedString ("<deep>", depth) + juce::String::repeatedString ("</deep>", depth);
}

/** Runs the job on a thread with the 512 KB stack an audio host may give
    the thread it restores state on. */
void onHostThread (std::function<void()> job)
{
    struct HostThread : juce::Thread
    {
        explicit HostThread (std::function<void()> j) : juce::Thread ("host", 512 * 1024), job (std::move (j)) {}
        void run() override { job(); }
        std::function<void()> job;
    } thread (std::move (job));
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (60000));
}

juce::String manyAttributes (int count)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"1\"";
    return text.toString();
}

int linesIn (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

using presetrig::UserPresetFolder;
using presetrig::factoryCount;
using HostileDocuments = UserPresetFolder;
} // namespace

TEST (XmlShape, TheWalkSeesEveryElementTheParserWouldRead)
{
    struct Case
    {
        const char* name;
        juce::String text;
        Shape expected;
    };
    const auto deep65 = nestedElements (65);
    const Case cases[] = {
        { "our own kind of document",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OrvoPreset version=\"1\" category='pads'>\r\n"
          "  <PARAM id=\"a&amp;b&#233;&#x2192;\" value=\"0.5\"/>\r\n  <MATRIX><A/></MATRIX>\r\n</OrvoPreset>\r\n",
          Shape::fine },
        { "comments, character data and text",
          "<!-- a --><r>text &lt; more<!-- <x><x><x> --><![CDATA[<y><y>]]></r >", Shape::fine },
        { "an instruction before the root", "<!-- a --><?pi x?><r/>", Shape::instruction },
        { "an instruction inside the root", "<r>text<?z <w>?></r >", Shape::instruction },
        { "an instruction then text, which the parser loops on for ever", "<r><?x?>y</r>", Shape::instruction },
        { "an instruction after the root", "<r/><?x?>", Shape::instruction },
        { "the XML declaration, and only first", "<?xml version=\"1.0\"?>\r\n<r/>", Shape::fine },
        { "an XML declaration later", "<!-- a --><?xml version=\"1.0\"?><r/>", Shape::instruction },
        { "64 deep", nestedElements (64), Shape::fine },
        { "65 deep", deep65, Shape::tooDeep },
        { "20,000 deep", nestedElements (20000), Shape::tooDeep },
        { "self-closing elements add no depth",
          "<r>" + juce::String::repeatedString ("<e a=\"1\"/>", 5000) + "</r>", Shape::fine },
        { "an end marker inside a value hides nothing", "<r a=\"/>\">" + deep65 + "</r>", Shape::tooDeep },
        { "an end marker inside a single-quoted value", "<r a='x\"/>'>" + deep65 + "</r>", Shape::tooDeep },
        { "a comment opener inside a value hides nothing", "<r a=\"<!--\">" + deep65 + "<!-- --></r>", Shape::tooDeep },
        { "a comment inside a tag", "<r <!-- /> -->>" + deep65 + "</r>", Shape::malformed },
        { "a quote that opens no value", "<r \"/>\">" + deep65 + "</r>", Shape::malformed },
        { "a document type with entities", "<!DOCTYPE r [<!ENTITY e \"<a><a></a></a>\">]><r>&e;</r>", Shape::documentType },
        { "a document type after the root", "<r/><!doctype r>", Shape::documentType },
        { "an entity the parser would read as elements", "<r>&<a><a><a>;</r>", Shape::malformed },
        { "a numeric entity that runs into the markup", "<r>&#x<a><a></a></a></r>", Shape::malformed },
        { "a gap before a tag name", "<r>< a></a></r>", Shape::malformed },
        { "an element never closed", "<r><a>", Shape::malformed },
        { "nothing", "", Shape::malformed },
        { "text and no element", "just text", Shape::malformed },
        { "an attribute the framework would decode, on the root", "<r base64:x=\"-1.\"/>", Shape::encodedName },
        { "one on an element inside", "<r a=\"1\"><e b=\"2\" base64:=\"100000000.\"/></r>", Shape::encodedName },
        { "names that only contain the prefix", "<r xbase64:y=\"1\" base64=\"2\" Base64:z=\"3\"/>", Shape::fine },
        { "an attribute repeated", "<r><PARAM id=\"level\" value=\"-7.0\" value=\"-20.0\"/></r>", Shape::repeatedAttribute },
        { "an attribute repeated on the root", "<r a=\"1\" b=\"2\" a=\"1\"></r>", Shape::repeatedAttribute },
        { "one repeated among hundreds", "<r" + manyAttributes (900) + " a450=\"x\"/>", Shape::repeatedAttribute },
        { "1024 names, one of them the root's", "<r" + manyAttributes (1023) + "><r a0=\"2\"/></r>", Shape::fine },
        { "1025 names", "<r" + manyAttributes (1023) + "><e/></r>", Shape::tooManyNames },
        { "80,000 names on one element", "<r" + manyAttributes (80000) + "/>", Shape::tooManyNames },
        { "names in other letter case, and one name on two elements", "<r a=\"1\" A=\"2\"><e a=\"1\"/></r>", Shape::fine },
        // The parser takes any run of name characters as a name, and the
        // framework asserts on those XML does not allow.
        { "an attribute's name starting with a digit", "<r><PARAM id=\"level\" 6alue=\"-7.0\"/></r>", Shape::malformed },
        { "a tag's name starting with a dash", "<r><-x/></r>", Shape::malformed },
        { "the root's name starting with a digit", "<1st/>", Shape::malformed },
        { "an attribute's name starting with a dot", "<r .a=\"1\"/>", Shape::malformed },
        { "dashes, dots, digits and colons after the first letter", "<r a-b.c1=\"1\" _x:y=\"2\"><e_1/></r>", Shape::fine },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qv::xmlreading::checkShape (c.text), c.expected) << c.name;

    // Whatever the walk lets through, JUCE's parser reads as the same document.
    EXPECT_NE (qv::xmlreading::parse (cases[0].text), nullptr);
    EXPECT_NE (qv::xmlreading::parse (cases[1].text), nullptr);
    juce::String whyNot;
    EXPECT_EQ (qv::xmlreading::parse (deep65, &whyNot), nullptr);
    EXPECT_TRUE (whyNot.contains ("more than 64 deep")) << whyNot;
}

// A value tree has no place for text: the framework drops each piece with an
// assertion, which the readers hand it no more.
TEST (XmlShape, AValueTreeIsReadWithoutTheDocumentsText)
{
    const auto xml = qv::xmlreading::parse ("<r a=\"1\">text<c b=\"2\">more<![CDATA[<x/>]]></c>after</r>");
    ASSERT_NE (xml, nullptr);
    std::ostringstream said;
    auto* const before = std::cerr.rdbuf (said.rdbuf());
    const auto tree = qv::xmlreading::toValueTree (*xml);
    std::cerr.rdbuf (before);
    EXPECT_EQ (said.str().find ("Assertion"), std::string::npos) << said.str();
    EXPECT_EQ (tree.getType().toString(), "r");
    EXPECT_EQ (tree["a"].toString(), "1");
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["b"].toString(), "2");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);
}

// Each document is read on a thread with an audio host's 512 KB stack, where
// 2,000 levels (14 KB of text) were enough to overflow the parser.
TEST_F (HostileDocuments, DeeplyNestedDocumentsAreRefusedWithOneLineAndChangeNothing)
{
    struct Case
    {
        const char* what;
        int depth;
    };
    const Case cases[] = {
        { "block", 2000 }, { "block", 50000 },
        { "preset", 2000 }, { "preset", 20000 },
        { "mappings", 2000 }, { "mappings", 20000 },
    };

    for (const auto& c : cases)
    {
        const juce::String what (c.what);
        const auto label = what + " nested " + juce::String (c.depth) + " deep";
        folder().deleteRecursively();
        midilearntest::mappingsFile().getParentDirectory().deleteRecursively();

        if (what == "block")
        {
            OrvoProcessor processor;
            processor.parameters.getParameter ("level")->setValueNotifyingHost (0.3f);
            const auto before = staterig::parameterBits (processor);
            const auto block = staterig::blockOf ("<OrvoPL7 uiLowerTab=\"3\"><PARAM id=\"level\" value=\"0.9\"/>"
                                                  + nestedElements (c.depth) + "</OrvoPL7>");
            testing::internal::CaptureStderr();
            onHostThread ([&] { staterig::restore (processor, block); });
            const auto errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ (linesIn (errors), 1) << label << ": " << errors;
            EXPECT_NE (errors.find ("more than 64 deep"), std::string::npos) << label << ": " << errors;
            EXPECT_EQ (staterig::parameterBits (processor), before) << label;
            EXPECT_EQ (processor.view.lowerTab.load(), 1) << label;
        }
        else if (what == "preset")
        {
            writePreset ("Deep", "pads", "<PARAM id=\"level\" value=\"0.9\"/>" + nestedElements (c.depth));
            OrvoProcessor processor;
            ASSERT_EQ (processor.presets.getNumPresets(), factoryCount + 1) << label;
            EXPECT_EQ (processor.presets.getPresetCategory (factoryCount), "pads") << label;
            const auto before = staterig::parameterBits (processor);
            bool loaded = true;
            testing::internal::CaptureStderr();
            onHostThread ([&] { loaded = processor.presets.loadPreset (factoryCount); });
            const auto errors = testing::internal::GetCapturedStderr();
            EXPECT_FALSE (loaded) << label;
            EXPECT_EQ (linesIn (errors), 1) << label << ": " << errors;
            EXPECT_NE (errors.find ("more than 64 deep"), std::string::npos) << label << ": " << errors;
            EXPECT_EQ (staterig::parameterBits (processor), before) << label;
        }
        else
        {
            // Read whenever an instance is built: a bad file would take down
            // every instance of the plug-in.
            const auto file = midilearntest::mappingsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText ("<MIDI_MAPPINGS><MAPPING channel=\"1\" cc=\"7\" param=\"cutoff\"/>"
                                               + nestedElements (c.depth) + "</MIDI_MAPPINGS>"));
            MidiLearnTree owner;
            std::unique_ptr<qv::MidiLearn> learn;
            testing::internal::CaptureStderr();
            onHostThread ([&] { learn = std::make_unique<qv::MidiLearn> (owner, owner.tree, "Orvo PL-7"); });
            const auto errors = testing::internal::GetCapturedStderr();
            ASSERT_NE (learn, nullptr) << label;
            EXPECT_TRUE (learn->getMappings().empty()) << label;
            EXPECT_EQ (linesIn (errors), 1) << label << ": " << errors;
            EXPECT_NE (errors.find ("more than 64 deep"), std::string::npos) << label << ": " << errors;
            learn.reset();
        }
    }
    midilearntest::mappingsFile().getParentDirectory().deleteRecursively();
}

// A restore or a load runs on the host's thread: it has to stay linear in the
// ids a document names, however many of them name nothing. Linear is judged
// against the same document a tenth as long, so that a slow machine or a
// sanitizer build slows both alike: ten times the ids may take at most thirty
// times as long (a list searched for every id takes a hundred times), in the
// processor time of the thread, which a loaded machine does not stretch.
TEST_F (HostileDocuments, TensOfThousandsOfUnknownIdsRestoreInLinearTime)
{
    const auto secondsToRestore = [this] (const juce::String& what, int unknownIds)
    {
        // Built in one growing buffer: appending to a juce::String copies it whole each time.
        juce::MemoryOutputStream text;
        for (int i = 0; i < unknownIds; ++i)
            text << "<PARAM id=\"unknown" << i << "\" value=\"0.5\" host=\"0.5\"/>";
        const auto unknown = text.toString();

        OrvoProcessor processor;
        double seconds = 0.0;
        testing::internal::CaptureStderr();
        if (what == "block")
        {
            const auto block = staterig::blockOf ("<OrvoPL7><PARAM id=\"level\" value=\"0.5\"/>" + unknown + "</OrvoPL7>");
            seconds = testsupport::cpuSecondsFor ([&] { staterig::restore (processor, block); });
        }
        else
        {
            writePreset ("Unknown", "pads", "<PARAM id=\"level\" value=\"0.5\"/>" + unknown);
            processor.presets.refreshUserPresets();
            seconds = testsupport::cpuSecondsFor ([&] { EXPECT_TRUE (processor.presets.loadPreset (factoryCount)); });
        }
        const auto errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ (processor.presets.getProblemIds().size(), unknownIds) << what;
        // Every id is a problem; the lines about them are bounded, with a count of the rest.
        EXPECT_EQ (linesIn (errors), qv::Complaints::shownInFull + 1) << what;
        EXPECT_NE (errors.find ("... and " + std::to_string (unknownIds - qv::Complaints::shownInFull) + " more\n"),
                   std::string::npos) << what;
        EXPECT_EQ (presetrig::raw (processor, "level"), 0.5f) << what << ": the known value still applies";
        return seconds;
    };

    struct Case
    {
        const char* what;
        int unknownIds;
    };
    for (const auto& c : { Case { "block", 40000 }, Case { "preset", 20000 } })
    {
        const double tenth = secondsToRestore (c.what, c.unknownIds / 10);
        const double whole = secondsToRestore (c.what, c.unknownIds);
        EXPECT_LT (whole, 30.0 * tenth + 0.5) << c.what << " with " << c.unknownIds << " unknown ids: " << whole
                                              << " s against " << tenth << " s for a tenth of them";
    }
}

} // namespace hostile_documents_test

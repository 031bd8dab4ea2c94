#include <gtest/gtest.h>

#include "state/SavedStateRig.h"
#include "state/midi/MidiLearn.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace foreign_content_test
{

/*  What a restored state holds that this version does not know is kept
    beside the parameter tree, in the document it came in, and saved back
    from there as the tree used to save it: each unknown element on one
    line, in its order, without its text; inside a parameter's first
    "PARAM" only; never what only gave a value or what an owner reads and
    writes afresh. The last restore's content is the one saved, and a save
    made while another thread restores holds one state's content whole. */

namespace
{
using staterig::blockOf;
using staterig::restore;
using staterig::saveOf;
using staterig::textOf;

juce::String stateOf (const juce::String& inside)
{
    return "<OrvoPL7>" + inside + "</OrvoPL7>";
}

/** The saved text after restoring the document, and what the restore said. */
struct SavedAfter
{
    juce::String text, errors;
};

SavedAfter savedAfter (OrvoProcessor& processor, const juce::String& document)
{
    testing::internal::CaptureStderr();
    restore (processor, blockOf (document));
    const juce::String errors (testing::internal::GetCapturedStderr());
    return { textOf (saveOf (processor)), errors };
}

int count (const juce::String& text, const juce::String& piece)
{
    int n = 0;
    for (auto at = text.indexOf (piece); at >= 0; at = text.indexOf (at + piece.length(), piece))
        ++n;
    return n;
}

float rawLevel (OrvoProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("level")->load();
}
} // namespace

TEST (ForeignContent, WhatThisVersionDoesNotKnowIsSavedBackAsItCameAndNothingElse)
{
    struct Case
    {
        const char* name;
        const char* inside;
        std::vector<const char*> saved, notSaved;
    };
    const Case cases[] = {
        { "an unknown element: its text goes, its escapes are written as the writer writes them",
          R"(<FUTURE a="&lt;1&amp;" b='"'>text<X c="2"/><!-- note --></FUTURE>)",
          { "\r\n  <FUTURE a=\"&lt;1&amp;\" b=\"&quot;\"><X c=\"2\"/></FUTURE>\r\n" },
          { "text", "note" } },
        { "unknown elements keep their order around the parameters",
          R"(<F1/><PARAM id="level" value="-7.5"/><F2 id="nosuch"/><F3><F4/></F3>)",
          { "\r\n  <F1/>\r\n  <F2 id=\"nosuch\"/>\r\n  <F3><F4/></F3>\r\n" },
          {} },
        { "inside a parameter's first element only, with its attributes",
          R"(<PARAM id="level" value="-7.5" extra="e"><IN c="3"/></PARAM><PARAM id="level" value="-6" other="o"><LATER/></PARAM>)",
          { "<PARAM id=\"level\" value=\"-6.0\" extra=\"e\" host=\"", "\r\n    <IN c=\"3\"/>\r\n  </PARAM>" },
          { "LATER", "other=" } },
        { "a second mappings list, never read, goes",
          R"(<MIDI_MAPPINGS><MAPPING channel="1" cc="1" param="decay"/></MIDI_MAPPINGS>)"
          R"(<MIDI_MAPPINGS><MAPPING channel="2" cc="2" param="level"/></MIDI_MAPPINGS>)",
          { "<MIDI_MAPPINGS>", "param=\"decay\"" },
          { "param=\"level\"" } },
        { "what lies inside an owner's element is written afresh",
          R"(<JOYSTICK_MOTION><X1/></JOYSTICK_MOTION><MATRIX><A><PIN src="s" dst="d"><X2/></PIN></A><X3/></MATRIX>)"
          R"(<MIDI_MAPPINGS><X4/><MAPPING channel="1" cc="1" param="decay"><X5/></MAPPING></MIDI_MAPPINGS>)",
          {},
          { "X1", "X2", "X3", "X4", "X5", "src=\"s\"" } },
        { "what only gave a value",
          R"(<PARAM id="nosuch" value="1"/><OTHER id="level" value="-9"/><THIRD id="nosuch2" value="2"/>)",
          {},
          { "nosuch", "OTHER", "THIRD" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvoProcessor processor;
        const auto after = savedAfter (processor, stateOf (c.inside));
        for (const auto* piece : c.saved)
            EXPECT_EQ (count (after.text, piece), 1) << piece << "\n" << after.text;
        for (const auto* piece : c.notSaved)
            EXPECT_FALSE (after.text.contains (piece)) << piece << "\n" << after.text;

        // What was saved reads back to the same save.
        OrvoProcessor reopened;
        restore (reopened, blockOf (after.text));
        EXPECT_EQ (textOf (saveOf (reopened)), after.text);
    }
}

TEST (ForeignContent, TheLastRestoredStatesContentIsSavedAndARefusedBlockChangesNothing)
{
    OrvoProcessor processor;
    const auto withFuture = stateOf (R"(<PARAM id="level" value="-7.5"/><FUTURE n="1"/>)");
    const auto withOther = stateOf (R"(<PARAM id="level" value="-6"/><OTHER n="2"/>)");

    auto text = savedAfter (processor, withFuture).text;
    EXPECT_TRUE (text.contains ("<FUTURE n=\"1\"/>"));

    text = savedAfter (processor, withOther).text;
    EXPECT_FALSE (text.contains ("FUTURE"));
    EXPECT_TRUE (text.contains ("<OTHER n=\"2\"/>"));

    // Not a state of ours, and not a document: nothing changes.
    for (const auto& refused : { juce::String ("<Another><FUTURE/></Another>"), juce::String ("<OrvoPL7><open") })
    {
        const auto after = savedAfter (processor, refused).text;
        EXPECT_EQ (after, text);
    }

    OrvoProcessor fresh;
    text = savedAfter (processor, textOf (saveOf (fresh))).text;
    EXPECT_FALSE (text.contains ("OTHER"));
}

// A pin set holds a pin a cell, and MIDI learn a mapping a controller of a
// channel: a longer list is not one the instrument wrote. It is read as far
// as that, with one line, and everything else of the state is taken.
TEST (ForeignContent, APinSetOrMappingsListLongerThanTheInstrumentHoldsIsReadToThatLengthWithOneLine)
{
    OrvoProcessor processor;
    const auto& layout = processor.pins.getLayout();
    int source = 0, destination = 0;
    while (layout.isBlocked (source, destination))
        ++destination;
    const auto pin = [&] (float depth)
    {
        return "<PIN src=\"" + layout.sources[(size_t) source].id + "\" dst=\""
               + layout.destinations[(size_t) destination].id + "\" value=\"" + juce::String (depth) + "\"/>";
    };
    const auto cells = layout.numCells();

    // The first pin and mapping are within the length, the second past it.
    const auto pins = "<MATRIX><A>" + pin (0.25f) + juce::String::repeatedString ("<PIN/>", cells) + pin (0.75f)
                      + "</A></MATRIX>";
    const auto mappings = R"(<MIDI_MAPPINGS><MAPPING channel="1" cc="1" param="decay"/>)"
                          + juce::String::repeatedString ("<MAPPING/><X/>", qv::MidiLearn::numKeys)
                          + R"(<MAPPING channel="2" cc="2" param="brightness"/></MIDI_MAPPINGS>)";
    const auto after = savedAfter (processor, stateOf (R"(<PARAM id="level" value="-7.5"/>)" + pins + mappings));

    EXPECT_EQ (processor.pins.getPinA (layout.cellIndex (source, destination)), 0.25f);
    const auto learned = processor.midiLearn.getMappings();
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_EQ (learned[0], (qv::MidiLearn::Mapping { 1, 1, "decay" }));
    EXPECT_EQ (rawLevel (processor), -7.5f);

    const auto lines = juce::StringArray::fromLines (after.errors.trim());
    ASSERT_EQ (lines.size(), 2) << after.errors;
    EXPECT_TRUE (lines[0].contains ("the saved pin set A holds " + juce::String (cells + 2) + " items")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith ("the 2 after the first " + juce::String (cells) + " are ignored")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("the saved MIDI mappings hold " + juce::String (qv::MidiLearn::numKeys + 2) + " items"))
        << lines[1];
}

// The framework reads a character spelled in more bytes than it needs as the
// character, and so does the restore where it asks for a name.
TEST (ForeignContent, ANameSpelledInLongerBytesIsStillTheName)
{
    OrvoProcessor processor;
    const auto& layout = processor.pins.getLayout();
    int destination = 0;
    while (layout.isBlocked (0, destination))
        ++destination;
    const auto pin = "<PIN src=\"" + layout.sources[0].id + "\" dst=\"" + layout.destinations[(size_t) destination].id
                     + "\" value=\"0.5\"/>";
    // "MATRIX" with its "M" in two bytes, and set "A" likewise.
    const std::string longM = "\xC1\x8D", longA = "\xC1\x81";
    const auto document = "<OrvoPL7><" + longM + "ATRIX><" + longA + ">" + pin.toStdString() + "</" + longA + "></" + longM
                          + "ATRIX></OrvoPL7>";
    juce::MemoryBlock text (document.data(), document.size());
    restore (processor, blockOf (text));
    EXPECT_EQ (processor.pins.getPinA (layout.cellIndex (0, destination)), 0.5f);
}

// The content a save holds is one restored state's, whole, whatever another
// thread restores meanwhile.
TEST (ForeignContent, EachSaveMadeWhileSavingAndRestoringHoldsOneStatesContentWhole)
{
    constexpr int elements = 50;
    const auto first = blockOf (stateOf (juce::String::repeatedString ("<FIRST n=\"1\"/>", elements)));
    const auto second = blockOf (stateOf ("<SECOND n=\"2\"><Y/></SECOND>"));

    OrvoProcessor processor;
    restore (processor, first);
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, torn { 0 };
    std::thread saver ([&]
    {
        while (! done.load())
        {
            const auto text = textOf (saveOf (processor));
            const auto firsts = count (text, "<FIRST n=\"1\"/>"), seconds = count (text, "<SECOND n=\"2\"><Y/></SECOND>");
            if (! ((firsts == elements && seconds == 0) || (firsts == 0 && seconds == 1)))
                ++torn;
            ++saves;
        }
    });

    for (int i = 0; i < 200 || saves.load() < 20; ++i)
        restore (processor, (i & 1) == 0 ? second : first);
    done = true;
    saver.join();

    EXPECT_EQ (torn.load(), 0) << "of " << saves.load() << " saves";
}

} // namespace foreign_content_test

// "Replace Preset?" asked about a long name stays within the editor, with
// the name shortened in its middle and all of the question drawn inside the
// box; a name of ordinary length is asked about as it is. Before, a preset
// of 250 letters opened the box at 70 % of the screen, wider than the
// editor, its text cut off at the box's edge. The boxes are drawn in each
// theme to /tmp/replace-<theme>-<case>.png.

#include "ui/panel/presets/PresetBarRig.h"

namespace replace_question_test
{

using namespace presetbarrig;

namespace
{
/** A name of `length` letters that begins and ends in words of its own, so
    that the two ends of a shortened one can be told apart. */
juce::String longName (int length)
{
    const juce::String start ("Opening"), end ("Closing");
    return start + juce::String::repeatedString ("x", length - start.length() - end.length()) + end;
}
} // namespace

class ReplaceQuestion : public ThemedBarFixture
{
};

TEST_P (ReplaceQuestion, StaysWithinTheEditorAndShortensALongNameInItsMiddle)
{
    // Written in place: the usual write goes through a temporary file whose
    // name, longer than the preset's, a disk will not take.
    const auto preset250 = longName (250);
    {
        folder().createDirectory();
        juce::FileOutputStream out (folder().getChildFile (preset250 + ".orvo"));
        ASSERT_TRUE (out.openedOk());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvoPreset version=\"1\" category=\"pads\"/>\n";
    }
    writePreset ("Warm Pad", "pads");
    build();

    struct Case
    {
        const char* what;
        juce::String typed;     // what the dialog is answered with
        juce::String listed;    // the preset whose file it would replace
        int editorWidth;        // the editor at its design size, and at its smallest
        bool shortened;
    };
    const Case cases[] = {
        { "long", preset250 + "yyyyyyyyyyzzzzzzzzzzyyyyyyyyyyzzzzzzzzzzyyyyyyyyyy", preset250, 1368, true },
        { "long-small-editor", preset250, preset250, 958, true },
        { "ordinary", "Warm Pad", "Warm Pad", 958, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The panel stands for the editor: the bar's topmost component.
        placeInPanel (c.editorWidth, 640);

        saveThroughDialog (c.typed);
        auto* question = topWindow();
        ASSERT_NE (question, nullptr) << label;
        ASSERT_EQ (question->getName(), "Replace Preset?");

        // The box within the editor.
        expectWithinEditor (*question);

        // The question, its name whole or shortened in its middle.
        const auto message = messageOf (*question);
        const auto quoted = message.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        EXPECT_TRUE (message.startsWith ("A preset called \"")) << message;
        EXPECT_TRUE (message.endsWith ("\" already exists. Replace it?")) << message;
        if (c.shortened)
        {
            EXPECT_TRUE (quoted.startsWith ("Opening")) << quoted;
            EXPECT_TRUE (quoted.endsWith ("Closing")) << quoted;
            EXPECT_TRUE (quoted.contains ("...")) << quoted;
            EXPECT_LT (quoted.length(), 250) << quoted;
        }
        else
        {
            EXPECT_EQ (message, ui::SaveDialog::replaceQuestion (c.listed));
        }

        // All of it drawn inside the box: no letter reaches the box's edge,
        // where a text too wide for it is cut off.
        const auto drawn = draw (*question, "replace-" + label + "-" + c.what + ".png");
        EXPECT_EQ (drawn.inkedColumns (drawn.edge()), 0) << label << ": the text's end in view";
        EXPECT_GT (drawn.inkedColumns (drawn.withinEdge()), 150) << label << ": the question drawn";

        answer (0);
        EXPECT_EQ (manager().getNumUserPresets(), 2);
        panel.removeAllChildren();
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, ReplaceQuestion,
                          ::testing::Values (ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage));

} // namespace replace_question_test

// "Couldn't Save Preset" over a preset folder the player made read-only:
// the box says why, and names the folder on one line of its own, whole, or
// shortened in its middle when it is too long for the box to stand within
// the editor. Before, it gave no reason, and the framework broke the path at
// the blank in the product's folder name ("...Quorvane/Orvo" on one line,
// "PL-7/Presets" on the next). The boxes are drawn in each theme to
// /tmp/save-failure-<theme>-<case>.png.

#include "ui/panel/presets/PresetBarRig.h"

#include <sys/stat.h>

#include <cstdlib>

namespace save_failure_test
{

using namespace presetbarrig;

namespace
{
/** Rows of the band with letters in them (pixels of the text's colour; the
    warning sign behind the text's start is of another), run together into
    the lines of text they draw. */
std::vector<juce::Range<int>> textRowsIn (const juce::Image& image, juce::Rectangle<int> band, juce::Colour text)
{
    std::vector<juce::Range<int>> rows;
    for (int y = band.getY(); y < band.getBottom(); ++y)
    {
        bool inked = false;
        for (int x = band.getX(); x < band.getRight() && ! inked; ++x)
            inked = uirig::contrastRatio (image.getPixelAt (x, y), text) < 1.25;
        if (! inked)
            continue;
        if (! rows.empty() && rows.back().getEnd() == y)
            rows.back().setEnd (y + 1);
        else
            rows.emplace_back (y, y + 1);
    }
    return rows;
}

/** XDG_DATA_HOME set for the test's length, as it was after. */
class DataHome
{
public:
    explicit DataHome (const juce::File& home)
    {
        if (const char* value = std::getenv ("XDG_DATA_HOME"))
            was = value;
        ::setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~DataHome() { ::setenv ("XDG_DATA_HOME", was.c_str(), 1); }

private:
    std::string was;
};
} // namespace

class SaveFailure : public ThemedBarFixture
{
};

TEST_P (SaveFailure, AReadOnlyFolderIsSaidWithItsPathWholeOrShortenedInItsMiddle)
{
    const auto dataHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    struct Case
    {
        const char* what;
        juce::File home;   // where the user's data folders lie
        int editorWidth;   // the editor at its design size, and at its smallest
        bool shortened;
    };
    const Case cases[] = {
        { "usual", dataHome, 1368, false },
        { "deep", dataHome.getChildFile (juce::String::repeatedString ("Sound Library Backups ", 6).trim())
                          .getChildFile ("Kept On The Second Disk"),
          958, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const DataHome home (c.home);
        ASSERT_TRUE (folder().createDirectory().wasOk());
        ASSERT_EQ (::chmod (folder().getFullPathName().toRawUTF8(), 0555), 0);
        build();
        placeInPanel (c.editorWidth, 640);
        {
            const presetrig::ModesApply asTheirOwner;
            saveThroughDialog ("Fresh");
        }
        ASSERT_EQ (::chmod (folder().getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

        auto* failure = topWindow();
        ASSERT_NE (failure, nullptr) << label;
        ASSERT_EQ (failure->getName(), "Couldn't Save Preset");
        expectWithinEditor (*failure);

        // The folder on a line of its own, the reason after it.
        const auto lines = juce::StringArray::fromLines (messageOf (*failure));
        ASSERT_EQ (lines.size(), 3) << messageOf (*failure);
        EXPECT_EQ (lines[0], "The preset couldn't be written to:");
        EXPECT_EQ (lines[2], "The folder is write-protected.");
        const auto path = ui::failurebox::unbroken (folder().getFullPathName());
        if (c.shortened)
        {
            EXPECT_TRUE (lines[1].startsWith (path.substring (0, 12))) << lines[1];
            EXPECT_TRUE (lines[1].endsWith (path.substring (path.length() - 12))) << lines[1];
            EXPECT_TRUE (lines[1].contains ("...")) << lines[1];
            EXPECT_LT (lines[1].length(), path.length());
        }
        else
        {
            EXPECT_EQ (lines[1], path);
        }

        // Drawn: the title and each line of the message on a row of its own
        // (a path broken at a blank takes two), and no letter at the box's
        // edge, where a text too wide for it is cut off.
        const auto drawn = draw (*failure, "save-failure-" + label + "-" + c.what + ".png");
        const auto rows = textRowsIn (drawn.image, drawn.textBand, failure->findColour (juce::AlertWindow::textColourId));
        EXPECT_EQ (rows.size(), 1u + (size_t) lines.size()) << label;
        EXPECT_EQ (drawn.inkedColumns (drawn.edge()), 0) << label << ": the text's end in view";

        answer (0);
        EXPECT_EQ (manager().getNumUserPresets(), 0);
        EXPECT_EQ (bar->namePlate.shownName, "Init");
        panel.removeAllChildren();
        dismissAll();
        bar.reset();
        processor.reset();
        folder().deleteRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, SaveFailure,
                          ::testing::Values (ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage));

} // namespace save_failure_test

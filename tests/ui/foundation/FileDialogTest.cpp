#include "ui/EditorKit.h"

#include "ui/foundation/FileDialog.h"

#include <functional>
#include <optional>

namespace file_dialog_test
{

/*  The dialog of the standalone's "Load a saved state..." and "Save current
    state...": the framework's own let the file box fall back to the
    highlighted file (the last state, which the dialog starts on) when the
    box lost the focus, as it does to OPEN's click, so a name typed and then
    OPEN opened the other file without a word. Each case types as a player
    does, lets the box lose the focus, and clicks as a player would. */

namespace
{
juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Dialog files");
}

class Dialog
{
public:
    Dialog (ui::FileDialog::Purpose purpose, const juce::File& initial) : dialog (purpose, initial, "*.state")
    {
        dialog.setSize (600, 480);
        dialog.onClose = [this] (const juce::File& file) {
            ++closes;
            chosen = file;
        };
        // The folder is listed on a thread of the browser's; the row of the
        // initial file is highlighted once the listing arrives.
        for (int i = 0; i < 200 && dialog.getBrowser().getHighlightedFile() != initial; ++i)
            uirig::pump (10);
    }

    juce::TextEditor& box() { return *dialog.getNameBox(); }

    /** Types into the box as keys do: over what it held, all selected on focus. */
    void type (const juce::String& text)
    {
        box().selectAll();
        box().insertTextAtCaret (text);
        uirig::pump();
    }
    /** The box loses the focus, as to a click on a button or a row. */
    void leaveBox()
    {
        box().focusLost (juce::Component::focusChangedByMouseClick);
        uirig::pump();
    }
    void clickAction()
    {
        leaveBox();
        uirig::clickButton (dialog.getActionButton());
    }
    void pressReturn()
    {
        box().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        uirig::pump();
    }
    void clickRow (const juce::File& file)
    {
        leaveBox();
        dialog.getBrowser().getDisplayComponent()->setSelectedFile (file);
        uirig::pump();
    }

    ui::FileDialog dialog;
    int closes = 0;
    std::optional<juce::File> chosen;
};

class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder().deleteRecursively();
        ASSERT_TRUE (folder().getChildFile ("Sub").createDirectory().wasOk());
        for (auto f : { last, other, inner, elsewhere })
        {
            ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (f.replaceWithText ("state"));
        }
    }
    void TearDown() override
    {
        folder().deleteRecursively();
        elsewhere.getParentDirectory().deleteRecursively();
    }

    const juce::File last = folder().getChildFile ("Last.state"), other = folder().getChildFile ("Other.state"),
                     inner = folder().getChildFile ("Sub/Inner.state"),
                     elsewhere = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Elsewhere/Far.state");
};
} // namespace

TEST_F (FileDialogs, OpenTakesTheFileNamedInTheBoxNeverTheHighlightedOne)
{
    uirig::ThemeScope scope;
    struct Case
    {
        const char* what;
        std::function<void (Dialog&)> play;
        juce::File expected;
    };
    const Case cases[] = {
        { "a name typed, then OPEN", [] (Dialog& d) { d.type ("Other.state"); d.clickAction(); }, other },
        { "a name typed, then Return", [] (Dialog& d) { d.type ("Other.state"); d.pressReturn(); }, other },
        { "a name of nothing there, then OPEN", [] (Dialog& d) { d.type ("Typo.state"); d.clickAction(); },
          folder().getChildFile ("Typo.state") },
        { "a whole path, then OPEN", [this] (Dialog& d) { d.type (elsewhere.getFullPathName()); d.clickAction(); }, elsewhere },
        { "a folder's name, then OPEN, then a name in it",
          [] (Dialog& d) {
              d.type ("Sub");
              d.clickAction();
              EXPECT_EQ (d.closes, 0) << "a folder named is opened, not chosen";
              EXPECT_EQ (d.dialog.getBrowser().getRoot(), folder().getChildFile ("Sub"));
              d.type ("Inner.state");
              d.clickAction();
          },
          inner },
        { "a name typed, then a row clicked, then OPEN",
          [this] (Dialog& d) { d.type ("Typo.state"); d.clickRow (other); d.clickAction(); }, other },
        { "the highlighted file as the dialog opened, then OPEN", [] (Dialog& d) { d.clickAction(); }, last },
        { "a name typed, then CANCEL", [] (Dialog& d) { d.type ("Other.state"); uirig::clickButton (d.dialog.getCancelButton()); },
          juce::File() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Dialog d (ui::FileDialog::Purpose::open, last);
        ASSERT_EQ (d.dialog.getBrowser().getHighlightedFile(), last) << "the dialog starts on the last file";
        c.play (d);
        EXPECT_EQ (d.closes, 1);
        EXPECT_EQ (d.chosen.value_or (juce::File ("/nothing")).getFullPathName(), c.expected.getFullPathName());
    }
}

TEST_F (FileDialogs, OpenIsOfferedForAnyNameAndOnlyForAName)
{
    uirig::ThemeScope scope;
    Dialog d (ui::FileDialog::Purpose::open, last);
    d.type ("Typo.state");
    d.leaveBox();
    EXPECT_TRUE (d.dialog.getActionButton().isEnabled()) << "a name of nothing there is handed on, to be said so";
    EXPECT_EQ (d.box().getText(), "Typo.state");
    d.type ("");
    EXPECT_FALSE (d.dialog.getActionButton().isEnabled());
    d.clickAction();
    EXPECT_EQ (d.closes, 0);
}

TEST_F (FileDialogs, SaveWritesToTheNameTypedAndOverAFileOnlyOnceAgreed)
{
    uirig::ThemeScope scope;
    struct Case
    {
        const char* what;
        juce::String typed;
        bool agree;
        int asked;
        std::optional<juce::File> expected; // none: still open
    };
    const Case cases[] = {
        { "a new name", "New.state", true, 0, folder().getChildFile ("New.state") },
        { "the name of another file, agreed", "Other.state", true, 1, other },
        { "the name of another file, declined", "Other.state", false, 1, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Dialog d (ui::FileDialog::Purpose::save, last);
        int asked = 0;
        juce::File askedAbout;
        d.dialog.askToReplace = [&] (const juce::File& existing, std::function<void()> replace) {
            ++asked;
            askedAbout = existing;
            if (c.agree)
                replace();
        };
        d.type (c.typed);
        d.clickAction();
        EXPECT_EQ (asked, c.asked);
        if (c.asked > 0)
        {
            EXPECT_EQ (askedAbout, other);
        }
        EXPECT_EQ (d.chosen.value_or (juce::File ("/still open")).getFullPathName(),
                   c.expected.value_or (juce::File ("/still open")).getFullPathName());
        EXPECT_EQ (d.closes, c.expected.has_value() ? 1 : 0);
    }
}

} // namespace file_dialog_test

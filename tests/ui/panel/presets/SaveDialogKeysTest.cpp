// The save dialog's keys, pressed where the player's focus can be: in the
// name field, on the category box after a category was picked, and in the
// open category list. Return saves, Escape cancels, and only a save writes.
// Keys go to a component and up its parents as the window delivers them;
// the open list, a window of its own, gets them through its window.

#include "ui/panel/presets/PresetBarRig.h"

namespace save_dialog_keys_test
{

using namespace presetbarrig;

namespace
{
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
const juce::KeyPress downKey (juce::KeyPress::downKey);

/** A key pressed while `focused` has the keyboard focus: offered to it, then
    to each parent until one uses it. */
bool press (juce::Component& focused, const juce::KeyPress& key)
{
    for (juce::Component::SafePointer<juce::Component> c (&focused); c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}

juce::ComboBox* categoryBoxOf (juce::Component& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;
    return nullptr;
}

/** The open category list: the modal window above the dialog. */
juce::Component* openList (juce::Component& dialog)
{
    auto* top = juce::Component::getCurrentlyModalComponent();
    return top != &dialog ? top : nullptr;
}

/** A key pressed in the open list, delivered by the list's own window.
    The message loop is not run here: while the list is open its own timer
    closes and deletes it whenever the X server says another program has the
    keyboard focus, and test programs running at once on one server take it
    from each other. Keys are handled at once, so the loop runs only after
    the key that closes the list; the list is found again for every key. */
void pressInList (juce::Component& dialog, const juce::KeyPress& key)
{
    const juce::Component::SafePointer<juce::Component> list (openList (dialog));
    ASSERT_NE (list, nullptr) << "the list is still open";
    ASSERT_NE (list->getPeer(), nullptr);
    list->getPeer()->handleKeyPress (key);
}

/** Opens the category list and presses Escape in it. */
void escapeInOpenList (juce::Component& dialog)
{
    auto* box = categoryBoxOf (dialog);
    ASSERT_NE (box, nullptr);
    box->showPopup();
    ASSERT_NE (openList (dialog), nullptr) << "the list opened";
    pressInList (dialog, escapeKey);
    pump();
}
} // namespace

class SaveDialogKeys : public BarFixture
{
protected:
    /** Opens the dialog with the current preset "Warm Pad" (a file of its
        own, so any write shows in its bytes) and a fresh name typed. */
    ui::SaveDialog& open (const juce::String& typedName)
    {
        bar->showSaveDialog();
        auto* dialog = dynamic_cast<ui::SaveDialog*> (juce::Component::getCurrentlyModalComponent());
        EXPECT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (typedName);
        return *dialog;
    }

    /** Picks the category list's next entry as a player does: the list
        opened on the box, a move, Return in the list. */
    void pickNextCategory (ui::SaveDialog& dialog)
    {
        auto* box = categoryBoxOf (dialog);
        ASSERT_NE (box, nullptr);
        box->showPopup();
        ASSERT_NE (openList (dialog), nullptr) << "the list opened";
        pressInList (dialog, downKey);
        pressInList (dialog, returnKey);
        pump(); // the list's closing is finished by a posted message
        EXPECT_EQ (openList (dialog), nullptr) << "the pick closed the list";
    }

    bool dialogOpen() { return juce::Component::getCurrentlyModalComponent() != nullptr; }

    void SetUp() override
    {
        BarFixture::SetUp();
        warmPad = writePreset ("Warm Pad", "pads");
        build();
        bar->load (indexOf ("Warm Pad"));
        ASSERT_EQ (manager().getCurrentName(), "Warm Pad");
        presetrig::parameter (*processor, "decay").setValueNotifyingHost (0.9f); // the sound moved on
        original = warmPad.loadFileAsString();
    }

    juce::File saved() const { return folder().getChildFile ("Keyed.orvo"); }

    juce::File warmPad;
    juce::String original;
};

TEST_F (SaveDialogKeys, ReturnSavesFromTheNameFieldAndAfterACategoryPick)
{
    {
        auto& dialog = open ("Keyed");
        EXPECT_TRUE (press (*dialog.getTextEditor ("name"), returnKey));
        pump();
        EXPECT_FALSE (dialogOpen());
        EXPECT_TRUE (saved().existsAsFile()) << "Return in the name field saves";
        EXPECT_EQ (manager().getCurrentName(), "Keyed");
        ASSERT_TRUE (saved().deleteFile());
    }
    {
        auto& dialog = open ("Keyed");
        pickNextCategory (dialog); // Pads to Rhythmic
        EXPECT_EQ (dialog.getCategoryKey(), "rhythmic");
        // The focus is back on the box the list belongs to.
        EXPECT_TRUE (press (*categoryBoxOf (dialog), returnKey));
        EXPECT_EQ (openList (dialog), nullptr) << "Return saves; it does not open the list again";
        pump();
        EXPECT_FALSE (dialogOpen());
        ASSERT_TRUE (saved().existsAsFile()) << "Return after a pick saves";
        EXPECT_EQ (juce::XmlDocument::parse (saved())->getStringAttribute ("category"), "rhythmic");
    }
    EXPECT_EQ (warmPad.loadFileAsString(), original);
}

TEST_F (SaveDialogKeys, EscapeCancelsFromEveryPlaceAndWritesNothing)
{
    // Each way to the dialog's Escape, named; the list ones open it first.
    const std::vector<std::pair<juce::String, std::function<void (ui::SaveDialog&)>>> places {
        { "name field", [] (ui::SaveDialog& d) { EXPECT_TRUE (press (*d.getTextEditor ("name"), escapeKey)); } },
        { "category box", [] (ui::SaveDialog& d) { EXPECT_TRUE (press (*categoryBoxOf (d), escapeKey)); } },
        { "open list", escapeInOpenList },
        { "list after a pick",
          [this] (ui::SaveDialog& d) {
              pickNextCategory (d);
              escapeInOpenList (d);
          } },
        { "box after a pick",
          [this] (ui::SaveDialog& d) {
              pickNextCategory (d);
              EXPECT_TRUE (press (*categoryBoxOf (d), escapeKey));
          } },
    };

    for (const auto& [place, escape] : places)
    {
        for (const auto& name : { juce::String ("Keyed"), juce::String ("Warm Pad") })
        {
            auto& dialog = open (name);
            escape (dialog);
            pump();
            EXPECT_FALSE (dialogOpen()) << place << ": Escape closes the dialog";
            EXPECT_EQ (topWindow(), nullptr) << place;
            dismissAll();
            EXPECT_FALSE (saved().existsAsFile()) << place << ": nothing written";
            EXPECT_EQ (warmPad.loadFileAsString(), original) << place << ": the current preset's file is untouched";
            EXPECT_EQ (manager().getCurrentName(), "Warm Pad") << place;
        }
    }
}

TEST_F (SaveDialogKeys, ANameTypedAtOnceReplacesTheProposalAndReturnSavesIt)
{
    bar->showSaveDialog();
    auto* dialog = dynamic_cast<ui::SaveDialog*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    ASSERT_EQ (field->getText(), "Warm Pad");
    pump(); // the window comes up before the player types

    // Where the window's keyboard focus goes first, and on with Tab: the
    // name, the category, Save, Cancel.
    const auto traverser = dialog->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (dialog), field);
    std::vector<juce::String> order;
    for (auto* c : traverser->getAllComponents (dialog))
        order.push_back (c == field ? juce::String ("name")
                                    : dynamic_cast<juce::ComboBox*> (c) != nullptr ? juce::String ("category")
                                    : dynamic_cast<juce::Button*> (c) != nullptr ? dynamic_cast<juce::Button*> (c)->getButtonText()
                                                                                 : c->getName());
    EXPECT_EQ (order, (std::vector<juce::String> { "name", "category", "Save", "Cancel" }));

    // The proposal stands selected: the first key typed replaces it.
    for (const auto character : juce::String ("Keyed"))
        EXPECT_TRUE (press (*field, juce::KeyPress ((int) character, {}, character)));
    EXPECT_EQ (field->getText(), "Keyed");
    EXPECT_TRUE (press (*field, returnKey));
    pump();
    EXPECT_FALSE (dialogOpen());
    EXPECT_EQ (topWindow(), nullptr) << "a new name: nothing to replace, nothing to ask";
    EXPECT_TRUE (saved().existsAsFile());
    EXPECT_EQ (manager().getCurrentName(), "Keyed");
    EXPECT_EQ (warmPad.loadFileAsString(), original);
}

// A name typed at once replaces the proposal, whatever happens around the
// dialog as it opens. Here the next arrow skipped an unreadable preset just
// before, its notice is being said, and the player types "Other" at once.
// Keys come through the dialog's window as it hands them on; the message
// loop runs where a busy one would get round to its messages, and the
// window's focus comes and goes as a window manager moves it.
TEST_F (SaveDialogKeys, KeysTypedFromTheMomentTheDialogShowsReplaceTheProposalWhateverComesBetween)
{
    writeFile ("Warm Pad 2.orvo", "this is not a preset");
    writePreset ("Warm Pad 3", "pads");
    bar->rescan();

    using Step = std::function<void (juce::ComponentPeer&)>;
    struct Order
    {
        const char* what;
        Step beforeTheFirstKey, afterTheFirstKey;
    };
    const Step nothing = [] (juce::ComponentPeer&) {};
    const Step loopRuns = [] (juce::ComponentPeer&) { pump(); };
    const Step focusLeaves = [] (juce::ComponentPeer& window) { window.handleFocusLoss(); };
    const Step focusComes = [] (juce::ComponentPeer& window) { window.handleFocusGain(); };
    const Order orders[] {
        { "the loop runs before the first key", loopRuns, nothing },
        // The player's first key is handled before the messages posted while
        // the dialog was built: one of them set the field back to the
        // proposal, undoing the key, and the rest went on the proposal's end.
        { "the first key before the loop runs", nothing, loopRuns },
        // The window was shown but is not focused yet: the first key reaches
        // the dialog with the focus on none of its controls, and was lost.
        { "the first key before the window has the focus",
          [] (juce::ComponentPeer& window) {
              pump();
              window.handleFocusLoss();
          },
          focusComes },
        // The window loses the focus and gets it back after the first key:
        // the field selected what was typed, and the next key replaced it.
        { "the focus leaving and coming back after the first key", loopRuns,
          [] (juce::ComponentPeer& window) {
              window.handleFocusLoss();
              window.handleFocusGain();
          } },
        { "all of them", focusLeaves,
          [] (juce::ComponentPeer& window) {
              pump();
              window.handleFocusGain();
              window.handleFocusLoss();
              window.handleFocusGain();
          } },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.what);
        bar->load (indexOf ("Warm Pad"));
        testing::internal::CaptureStderr();
        bar->nextButton.onClick();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ (manager().getCurrentName(), "Warm Pad 3") << "the arrow skipped the unreadable preset";
        ASSERT_FALSE (bar->getNotice().isEmpty()) << "and says so";

        bar->saveButton.onClick();
        auto* dialog = bar->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        auto* window = dialog->getPeer();
        ASSERT_NE (window, nullptr);
        ASSERT_EQ (field->getText(), "Warm Pad 3");

        order.beforeTheFirstKey (*window);
        window->handleKeyPress (juce::KeyPress ('O', juce::ModifierKeys::shiftModifier, 'O'));
        order.afterTheFirstKey (*window);
        for (const auto character : juce::String ("ther"))
            window->handleKeyPress (juce::KeyPress ((int) character, {}, character));
        bar->timerCallback(); // the plate's poll, the notice counting down
        pump();
        EXPECT_EQ (field->getText(), "Other");

        window->handleKeyPress (returnKey);
        pump();
        EXPECT_EQ (topWindow(), nullptr) << "a new name: nothing to replace, nothing to ask";
        EXPECT_EQ (manager().getCurrentName(), "Other");
        EXPECT_TRUE (folder().getChildFile ("Other.orvo").deleteFile()) << "saved under the name typed";
        dismissAll();
        bar->rescan();
    }
    EXPECT_EQ (warmPad.loadFileAsString(), original);
}

TEST_F (SaveDialogKeys, NoButtonClicksOnAKeyGoingUp)
{
    // A button's shortcut clicks when it sees its key released, whichever
    // window had the key go down: Return opening the list left Save to click
    // on the next key released in the dialog, Escape included.
    auto& dialog = open ("Keyed");
    std::vector<juce::Button*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttons.push_back (button);
    ASSERT_EQ (buttons.size(), 2u);
    for (auto* button : buttons)
        for (const auto& key : { returnKey, escapeKey })
            EXPECT_FALSE (button->isRegisteredForShortcut (key)) << button->getButtonText();
}

} // namespace save_dialog_keys_test

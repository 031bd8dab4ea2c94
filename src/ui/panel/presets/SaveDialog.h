#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/FocusMark.h"
#include "ui/panel/presets/PresetBrowser.h"

#include <vector>

namespace ui
{
/*  The window that asks for a preset's name and category: "Save Preset",
    a name field ("name"), the category box ("category", only when there
    are categories) and Save / Cancel. The preset bar owns it, shows it
    modally without a modal loop, and reads it back in the modal callback;
    it is hidden, not deleted, when dismissed.

    Return saves and Escape cancels wherever the focus is, the open category
    list included: Escape closes the list and the dialog with it. The dialog
    handles both keys as they are pressed. Its buttons carry no shortcut
    keys: a button's shortcut clicks when the key is seen going up, and a
    Return whose release went to the category list left Save waiting to
    click on the next key that came back to the dialog, Escape included.

    Also the texts of the messages around a save, so that the bar and its
    tests agree on them; why a save failed is the preset manager's to say.
    Message thread only. */
class SaveDialog : public juce::AlertWindow
{
public:
    static constexpr int saveResult = 1;
    static constexpr int cancelResult = 0;

    /** The category box: Return and Escape are left to the dialog (the
        framework's box opens its list on Return), and the dialog hears the
        keys of the list while it is open. */
    class CategoryBox : public juce::ComboBox
    {
    public:
        explicit CategoryBox (SaveDialog&);
        ~CategoryBox() override;
        bool keyPressed (const juce::KeyPress&) override;
        void showPopup() override;
        /** The open list's window, or nullptr. */
        juce::Component* getOpenList() const noexcept { return openList.getComponent(); }

    private:
        /** Hears the open list's keys before the list does. */
        struct ListKeys : juce::KeyListener
        {
            explicit ListKeys (SaveDialog& d) : dialog (d) {}
            bool keyPressed (const juce::KeyPress&, juce::Component*) override;
            SaveDialog& dialog;
        };

        ListKeys listKeys;
        juce::Component::SafePointer<juce::Component> openList;
    };

    /** The categories' labels fill the box; the one whose key is
        `selectedKey` is chosen, else the first. */
    SaveDialog (const juce::String& proposedName, std::vector<PresetBrowser::Category> categories,
                const juce::String& selectedKey, juce::Component* associatedWith);
    ~SaveDialog() override;

    /** Return saves, Escape cancels. A key typed while the focus is not
        yet in the dialog (its window not focused yet: the key went to the
        editor and came here as the modal window) goes to the name field. */
    bool keyPressed (const juce::KeyPress&) override;
    /** The ring round the control that has the keyboard focus. */
    void paintOverChildren (juce::Graphics&) override;
    FocusMark& getFocusMark() noexcept { return focusMark; }

    /** The name as typed, untrimmed. */
    juce::String getTypedName() const;
    /** Whether the player has typed in the name field or placed its caret:
        until then the first key replaces the proposal whole. */
    bool isNameTouched() const noexcept { return nameTouched; }
    /** The chosen category's key; empty without categories or a choice. */
    juce::String getCategoryKey() const;
    /** The category box, or nullptr without categories. */
    CategoryBox* getCategoryBox() const noexcept { return categoryBox.get(); }

    /** The name a save from the current preset starts with: a factory
        preset's name with " copy", else the current name. */
    static juce::String proposedName (const juce::String& currentName, bool currentIsFactory);

    /** Asks before the file of the preset listed under this name is
        replaced. */
    static juce::String replaceQuestion (const juce::String& presetName);

    static inline const juce::String title { "Save Preset" };
    static inline const juce::String replaceTitle { "Replace Preset?" };
    static inline const juce::String failureTitle { "Couldn't Save Preset" };

private:
    /** Watches the name field: the player's first key there replaces the
        whole proposal, whatever moved the selection before it, and once the
        player has typed or clicked in the field, the focus coming back to
        it (the window losing and regaining it) keeps the caret instead of
        selecting what was typed, which the next key would replace. */
    struct NameWatch : juce::KeyListener, juce::MouseListener
    {
        explicit NameWatch (SaveDialog& d) : dialog (d) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        void mouseDown (const juce::MouseEvent&) override;
        SaveDialog& dialog;
    };

    void finish (int result);
    juce::TextEditor* nameEditor() const;
    /** Before the player's first key in the name field. */
    void beforeNameKey (const juce::KeyPress&);
    void touchName();

    std::vector<PresetBrowser::Category> categories;
    NameWatch nameWatch { *this };
    bool nameTouched = false;
    std::unique_ptr<CategoryBox> categoryBox;
    FocusMark focusMark { *this, juce::AlertWindow::backgroundColourId };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialog)
};
} // namespace ui

#include "ui/panel/presets/SaveDialog.h"

namespace ui
{
namespace
{
const juce::String nameField { "name" };
const juce::String categoryId { "category" };
const juce::String categoryLabel { "Category:" };
const juce::String saveText { "Save" };
const juce::String cancelText { "Cancel" };
constexpr int categoryBoxHeight = 22; // the height the framework gives the boxes it lays out

bool isReturn (const juce::KeyPress& key) { return key.getKeyCode() == juce::KeyPress::returnKey; }
bool isEscape (const juce::KeyPress& key) { return key.getKeyCode() == juce::KeyPress::escapeKey; }
bool isTab (const juce::KeyPress& key) { return key.getKeyCode() == juce::KeyPress::tabKey; }

/** A key that writes into or erases from a name. */
bool editsText (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    return key.getTextCharacter() >= ' ' || key.isKeyCode (juce::KeyPress::backspaceKey)
           || key.isKeyCode (juce::KeyPress::deleteKey);
}
} // namespace

//==============================================================================
SaveDialog::CategoryBox::CategoryBox (SaveDialog& d) : juce::ComboBox (categoryLabel), listKeys (d)
{
    // The window draws a custom component's name above it: the box's label.
    setComponentID (categoryId);
}

SaveDialog::CategoryBox::~CategoryBox()
{
    if (auto* list = openList.getComponent())
        list->removeKeyListener (&listKeys);
    hidePopup();
}

bool SaveDialog::CategoryBox::keyPressed (const juce::KeyPress& key)
{
    if (isReturn (key) || isEscape (key))
        return false; // the dialog's: save or cancel
    return juce::ComboBox::keyPressed (key);
}

void SaveDialog::CategoryBox::showPopup()
{
    juce::ComboBox::showPopup();
    // The list is made and made modal at once: it is the topmost modal
    // window now, and its keys reach its own listeners before the list.
    if (auto* list = juce::Component::getCurrentlyModalComponent(); list != nullptr && list != &listKeys.dialog)
    {
        if (auto* previous = openList.getComponent())
            previous->removeKeyListener (&listKeys);
        openList = list;
        list->addKeyListener (&listKeys);
    }
}

bool SaveDialog::CategoryBox::ListKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! isEscape (key))
        return false; // the list's own: arrows move, Return picks
    if (auto* box = dialog.getCategoryBox())
        box->hidePopup();
    dialog.finish (cancelResult);
    return true;
}

//==============================================================================
SaveDialog::SaveDialog (const juce::String& proposed, std::vector<PresetBrowser::Category> cats,
                        const juce::String& selectedKey, juce::Component* associatedWith)
    : juce::AlertWindow (title, "Name your preset:", juce::MessageBoxIconType::NoIcon, associatedWith),
      categories (std::move (cats))
{
    addTextEditor (nameField, proposed, {});

    if (! categories.empty())
    {
        categoryBox = std::make_unique<CategoryBox> (*this);
        int selected = 0;
        for (size_t i = 0; i < categories.size(); ++i)
        {
            categoryBox->addItem (categories[i].label, (int) i + 1);
            if (categories[i].key == selectedKey)
                selected = (int) i;
        }
        categoryBox->setSelectedItemIndex (selected, juce::dontSendNotification);
        // Narrow while the window measures itself, so it takes the width the
        // name field would; widened to the field's width once laid out.
        categoryBox->setSize (100, categoryBoxHeight);
        addCustomComponent (categoryBox.get());
    }

    addButton (saveText, saveResult);
    addButton (cancelText, cancelResult);

    if (categoryBox != nullptr)
        if (auto* field = getTextEditor (nameField))
            categoryBox->setBounds (field->getX(), categoryBox->getY(), field->getWidth(), categoryBoxHeight);

    // The name comes first: the window hands its keyboard focus to the first
    // in this order, so a name typed at once replaces the proposal (selected
    // whole) and Return saves what was typed. The framework puts its buttons
    // first, and a focused Save took the typing and saved the proposal.
    if (auto* field = getTextEditor (nameField))
    {
        // Setting the proposal posted the field's own notice of its new text,
        // and that notice, when the message loop gets to it, sets the field
        // back to the proposal (the framework's text value, which typing
        // leaves behind). A busy message thread got to it after the player's
        // first key: the key was undone, the caret left at the end and the
        // rest of the name added to the proposal ("Charliether"). Delivered
        // now, it finds the proposal in place and changes nothing.
        field->getTextValue().getValueSource().sendChangeMessage (true);
        field->setExplicitFocusOrder (1);
        field->setHighlightedRegion ({ 0, field->getTotalNumChars() });
        field->addKeyListener (&nameWatch);
        field->addMouseListener (&nameWatch, false);
    }
    if (categoryBox != nullptr)
        categoryBox->setExplicitFocusOrder (2);
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setExplicitFocusOrder (button->getButtonText() == saveText ? 3 : 4);
}

SaveDialog::~SaveDialog()
{
    if (auto* field = nameEditor())
    {
        field->removeKeyListener (&nameWatch);
        field->removeMouseListener (&nameWatch);
    }
    // The window keeps a pointer to its custom components; the box goes
    // first, taken off the window while the window is whole.
    if (categoryBox != nullptr)
        removeChildComponent (categoryBox.get());
}

bool SaveDialog::keyPressed (const juce::KeyPress& key)
{
    if (isReturn (key))
    {
        finish (saveResult);
        return true;
    }
    if (isEscape (key))
    {
        finish (cancelResult);
        return true;
    }

    // The key came to the window itself, the focus being on none of its
    // controls: its window was shown but not focused yet, which on a busy
    // desktop can take longer than the player takes to start typing. The
    // key was meant for the name, and is not lost.
    auto* field = nameEditor();
    if (field == nullptr || ! editsText (key) || isParentOf (juce::Component::getCurrentlyFocusedComponent()))
        return false;
    field->grabKeyboardFocus();
    beforeNameKey (key);
    return field->keyPressed (key);
}

bool SaveDialog::NameWatch::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    dialog.beforeNameKey (key);
    return false; // the field's own
}

void SaveDialog::NameWatch::mouseDown (const juce::MouseEvent&)
{
    dialog.touchName();
}

juce::TextEditor* SaveDialog::nameEditor() const
{
    return getTextEditor (nameField);
}

void SaveDialog::beforeNameKey (const juce::KeyPress& key)
{
    if (nameTouched || isReturn (key) || isEscape (key) || isTab (key))
        return;
    // Whatever moved the selection since the dialog was shown, the player's
    // first key replaces the proposal (an arrow key moves from it whole).
    if (auto* field = nameEditor())
        field->setHighlightedRegion ({ 0, field->getTotalNumChars() });
    touchName();
}

void SaveDialog::touchName()
{
    if (nameTouched)
        return;
    nameTouched = true;
    if (auto* field = nameEditor())
        field->setSelectAllWhenFocused (false);
}

void SaveDialog::paintOverChildren (juce::Graphics& g)
{
    focusMark.paint (g);
}

void SaveDialog::finish (int result)
{
    exitModalState (result);
}

juce::String SaveDialog::getTypedName() const
{
    return getTextEditorContents (nameField);
}

juce::String SaveDialog::getCategoryKey() const
{
    if (categoryBox != nullptr)
    {
        const auto i = categoryBox->getSelectedItemIndex();
        if (i >= 0 && i < (int) categories.size())
            return categories[(size_t) i].key;
    }
    return {};
}

juce::String SaveDialog::proposedName (const juce::String& currentName, bool currentIsFactory)
{
    return currentIsFactory ? currentName + " copy" : currentName;
}

juce::String SaveDialog::replaceQuestion (const juce::String& presetName)
{
    return "A preset called \"" + presetName + "\" already exists. Replace it?";
}
} // namespace ui

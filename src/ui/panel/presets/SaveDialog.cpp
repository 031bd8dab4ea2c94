#include "ui/panel/presets/SaveDialog.h"

namespace ui
{
namespace
{
const juce::String nameField { "name" };
const juce::String categoryBox { "category" };
} // namespace

SaveDialog::SaveDialog (const juce::String& proposed, std::vector<PresetBrowser::Category> cats,
                        const juce::String& selectedKey, juce::Component* associatedWith)
    : juce::AlertWindow (title, "Name your preset:", juce::MessageBoxIconType::NoIcon, associatedWith),
      categories (std::move (cats))
{
    addTextEditor (nameField, proposed, {});

    if (! categories.empty())
    {
        juce::StringArray labels;
        int selected = 0;
        for (size_t i = 0; i < categories.size(); ++i)
        {
            labels.add (categories[i].label);
            if (categories[i].key == selectedKey)
                selected = (int) i;
        }
        addComboBox (categoryBox, labels, "Category:");
        getComboBoxComponent (categoryBox)->setSelectedItemIndex (selected, juce::dontSendNotification);
    }

    addButton ("Save", saveResult, juce::KeyPress (juce::KeyPress::returnKey));
    addButton ("Cancel", cancelResult, juce::KeyPress (juce::KeyPress::escapeKey));
}

juce::String SaveDialog::getTypedName() const
{
    return getTextEditorContents (nameField);
}

juce::String SaveDialog::getCategoryKey() const
{
    if (auto* box = getComboBoxComponent (categoryBox))
    {
        const auto i = box->getSelectedItemIndex();
        if (i >= 0 && i < (int) categories.size())
            return categories[(size_t) i].key;
    }
    return {};
}

juce::String SaveDialog::proposedName (const juce::String& currentName, bool currentIsFactory)
{
    return currentIsFactory ? currentName + " copy" : currentName;
}

juce::String SaveDialog::replaceQuestion (const juce::String& trimmedName)
{
    return "A preset called \"" + trimmedName + "\" already exists. Replace it?";
}

juce::String SaveDialog::writeFailure (const juce::File& folder)
{
    return "The preset couldn't be written to:\n" + folder.getFullPathName();
}

juce::String SaveDialog::unusableName (const juce::String& typedName)
{
    return "\"" + typedName.trim() + "\" leaves nothing to name a file with.\nUse letters or digits in the name.";
}
} // namespace ui

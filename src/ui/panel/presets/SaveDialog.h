#pragma once

#include "JuceIncludes.h"
#include "ui/panel/presets/PresetBrowser.h"

#include <vector>

namespace ui
{
/*  The window that asks for a preset's name and category: "Save Preset",
    a name field ("name"), the category box ("category", only when there
    are categories) and Save (Return) / Cancel (Escape). The preset bar owns
    it, shows it modally without a modal loop, and reads it back in the
    modal callback; it is hidden, not deleted, when dismissed.

    Also the texts of the messages around a save, so that the bar and its
    tests agree on them. Message thread only. */
class SaveDialog : public juce::AlertWindow
{
public:
    static constexpr int saveResult = 1;
    static constexpr int cancelResult = 0;

    /** The categories' labels fill the box; the one whose key is
        `selectedKey` is chosen, else the first. */
    SaveDialog (const juce::String& proposedName, std::vector<PresetBrowser::Category> categories,
                const juce::String& selectedKey, juce::Component* associatedWith);

    /** The name as typed, untrimmed. */
    juce::String getTypedName() const;
    /** The chosen category's key; empty without categories or a choice. */
    juce::String getCategoryKey() const;

    /** The name a save from the current preset starts with: a factory
        preset's name with " copy", else the current name. */
    static juce::String proposedName (const juce::String& currentName, bool currentIsFactory);

    static juce::String replaceQuestion (const juce::String& trimmedName);
    static juce::String writeFailure (const juce::File& folder);
    static juce::String unusableName (const juce::String& typedName);

    static inline const juce::String title { "Save Preset" };
    static inline const juce::String replaceTitle { "Replace Preset?" };
    static inline const juce::String failureTitle { "Couldn't Save Preset" };

private:
    std::vector<PresetBrowser::Category> categories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialog)
};
} // namespace ui

/*
 * Builds the question asked before a save overwrites a preset and shows it in the framework's
 * OK/Cancel box. textFor finds the longest middle-shortened name whose measured box fits the room,
 * and show uses that only when an editor is given.
 */
#include "ui/panel/presets/ReplaceQuestion.h"

#include "ui/panel/presets/AlertFit.h"
#include "ui/panel/presets/ProblemLine.h"
#include "ui/panel/presets/SaveDialog.h"

namespace ui::replacequestion
{
juce::String textFor (const juce::String& presetName, int width, int screenWidth)
{
    const auto room = alertfit::room (width, screenWidth);
    // The search keeps the longest shortening whose whole box fits, but never fewer than eight
    // characters, even if the box is still too wide.
    const auto name = nameShortenedToFit (presetName, [&] (const juce::String& shown) {
        return alertfit::boxWidth (SaveDialog::replaceTitle, SaveDialog::replaceQuestion (shown), screenWidth) <= room;
    });
    return SaveDialog::replaceQuestion (name);
}

void show (const juce::String& presetName, juce::Component* editor, juce::ModalComponentManager::Callback* answered)
{
    auto text = SaveDialog::replaceQuestion (presetName);
    // Without an editor there is nothing to fit within, so the full name is asked about.
    if (editor != nullptr)
        text = textFor (presetName, editor->getScreenBounds().getWidth() - 2 * alertfit::editorMargin,
                        alertfit::screenWidthAround (*editor));
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, SaveDialog::replaceTitle, text,
                                        "Replace", "Cancel", editor, answered);
}
} // namespace ui::replacequestion

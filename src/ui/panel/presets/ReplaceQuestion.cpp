#include "ui/panel/presets/ReplaceQuestion.h"

#include "ui/panel/presets/ProblemLine.h"
#include "ui/panel/presets/SaveDialog.h"

#include <cmath>

namespace ui::replacequestion
{
namespace
{
// The framework's alert box: its icon's column, its margins, its narrowest
// width and the share of the screen it may take.
constexpr int iconWidth = 80;
constexpr int margins = 4 * 10;
constexpr int narrowest = 350;
constexpr float screenShare = 0.7f;
// The look's alert windows come out this much wider than the framework lays
// them out (the V4 look grows each one as it makes it).
constexpr int lookGrowth = 50;
// Room left on each side of the box, so that the editor shows round it.
constexpr int editorMargin = 20;

int screenWidthAround (juce::Component& component)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds()))
        return display->userArea.getWidth();
    return component.getWidth();
}
} // namespace

int boxWidth (const juce::String& title, const juce::String& message, int screenWidth)
{
    // The box takes the desktop's look: it is a window of its own.
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto messageFont = look.getAlertWindowMessageFont();
    const auto widest = juce::jmax (messageFont.getStringWidth (message), messageFont.getStringWidth (title));
    const auto spread = (int) std::sqrt (messageFont.getHeight() * (float) widest);

    juce::AttributedString text;
    text.append (title, look.getAlertWindowTitleFont());
    text.append ("\n\n" + message, messageFont);
    text.setJustification (juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, (float) juce::jmin (300 + spread * 2, (int) ((float) screenWidth * screenShare)));
    return juce::jmax (narrowest, (int) layout.getWidth() + iconWidth + margins) + lookGrowth;
}

juce::String textFor (const juce::String& presetName, int width, int screenWidth)
{
    // Wider than the screen's share, the box would cut its text off.
    const auto room = juce::jmin (width, (int) ((float) screenWidth * screenShare) + lookGrowth);
    const auto name = nameShortenedToFit (presetName, [&] (const juce::String& shown) {
        return boxWidth (SaveDialog::replaceTitle, SaveDialog::replaceQuestion (shown), screenWidth) <= room;
    });
    return SaveDialog::replaceQuestion (name);
}

void show (const juce::String& presetName, juce::Component* editor, juce::ModalComponentManager::Callback* answered)
{
    auto text = SaveDialog::replaceQuestion (presetName);
    if (editor != nullptr)
        text = textFor (presetName, editor->getScreenBounds().getWidth() - 2 * editorMargin, screenWidthAround (*editor));
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, SaveDialog::replaceTitle, text,
                                        "Replace", "Cancel", editor, answered);
}
} // namespace ui::replacequestion

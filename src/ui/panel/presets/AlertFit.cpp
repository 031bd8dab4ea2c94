#include "ui/panel/presets/AlertFit.h"

#include <cmath>

namespace ui::alertfit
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
} // namespace

namespace
{
juce::TextLayout layOut (const juce::String& title, const juce::String& message, int screenWidth)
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
    return layout;
}

} // namespace

int boxWidth (const juce::String& title, const juce::String& message, int screenWidth)
{
    const auto layout = layOut (title, message, screenWidth);
    return juce::jmax (narrowest, (int) layout.getWidth() + iconWidth + margins) + lookGrowth;
}

int room (int width, int screenWidth)
{
    return juce::jmin (width, (int) ((float) screenWidth * screenShare) + lookGrowth);
}

int screenWidthAround (juce::Component& component)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds()))
        return display->userArea.getWidth();
    return component.getWidth();
}
} // namespace ui::alertfit

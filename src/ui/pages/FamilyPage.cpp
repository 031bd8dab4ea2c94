/*
 * Decides when a page refreshes. Becoming visible runs update() at once and starts the page's own
 * poll timer unless the panel's clock has taken over. Under that clock, each tick advances the
 * displays and every second tick runs update(). The same file holds small helpers the pages share
 * for help lines and knob colours.
 */
#include "ui/pages/FamilyPage.h"

#include "ui/foundation/ComponentProperties.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/UserSettings.h"

namespace ui
{
void FamilyPage::visibilityChanged()
{
    if (isVisible())
    {
        // update() runs before the timer starts, so the first paint already shows current state.
        update();
        if (! panelClock)
            startTimer (pollMilliseconds); // a running timer starts its count again
    }
    else
    {
        stopTimer();
    }
}

void FamilyPage::timerCallback() { update(); }

void FamilyPage::followPanelClock()
{
    panelClock = true;
    stopTimer();
    stopDisplayClocks();
}

void FamilyPage::panelTick (unsigned int tick)
{
    if (! isVisible())
        return;
    tickDisplays();
    // Running update() on every second 33 ms tick gives the 66 ms page rate.
    if (tick % 2 == 0)
        update();
}

void styleHelp (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    if (label.getJustificationType() != juce::Justification::topLeft)
        label.setJustificationType (juce::Justification::topLeft);
    // The colour is also set when none is specified on the label, because findColour then returns
    // a fallback and not the label's own setting.
    if (label.findColour (juce::Label::textColourId) != palette().textDim || ! label.isColourSpecified (juce::Label::textColourId))
        label.setColour (juce::Label::textColourId, palette().textDim);
    const auto font = fonts::legend (14.0f, false);
    if (label.getFont() != font)
        label.setFont (font);
    if (label.getMinimumHorizontalScale() != 1.0f)
        label.setMinimumHorizontalScale (1.0f);
}

bool helpLineShown() { return ! palette().helpOnRequest || helpIsShown; }

juce::Colour scaledColour (juce::Colour colour, float factor)
{
    // Each channel is clamped, then truncated: 200 × 2/3 gives 133.
    auto scale = [factor] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0.0f, 255.0f, (float) c * factor); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}

void setSkirtColour (juce::Slider& knob, juce::Colour skirt)
{
    // The ARGB value is stored as a 64-bit integer in the component's properties.
    knob.getProperties().set (skirtColourProperty, (juce::int64) skirt.getARGB());
    knob.repaint();
}
} // namespace ui

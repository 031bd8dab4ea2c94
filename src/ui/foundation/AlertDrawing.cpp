#include "ui/foundation/Palette.h"
#include "ui/foundation/PanelLookAndFeel.h"

namespace ui
{
namespace
{
// The framework lays an alert's text out from the left edge plus the icon's
// column, and from this far down; its buttons take the bottom.
constexpr int iconColumn = 80;
constexpr int textTop = 30;
constexpr float iconSize = 46.0f;
} // namespace

juce::Rectangle<float> PanelLookAndFeel::alertIconArea (juce::Rectangle<int> windowBounds)
{
    const auto bounds = windowBounds.reduced (1);
    return { (float) bounds.getX() + ((float) iconColumn - iconSize) / 2.0f, (float) textTop - 2.0f, iconSize, iconSize };
}

void PanelLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                     juce::TextLayout& textLayout)
{
    const auto cornerSize = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    const auto ground = alert.findColour (juce::AlertWindow::backgroundColourId);
    g.setColour (ground);
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = alertIconArea (alert.getLocalBounds());
        juce::Path icon;
        juce::Rectangle<float> glyphArea;
        juce::juce_wchar character;
        juce::Colour colour;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
            // The mark sits in the triangle's wide lower part.
            glyphArea = area.withTrimmedTop (area.getHeight() * 0.3f).withTrimmedBottom (area.getHeight() * 0.06f);
            colour = palette().orange;
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
            glyphArea = area.reduced (area.getWidth() * 0.18f);
            colour = palette().accent;
        }

        juce::GlyphArrangement glyph;
        glyph.addFittedText (juce::Font (glyphArea.getHeight(), juce::Font::bold), juce::String::charToString (character),
                             glyphArea.getX(), glyphArea.getY(), glyphArea.getWidth(), glyphArea.getHeight(),
                             juce::Justification::centred, 1);
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false); // the mark cut out of the sign
        g.setColour (readableOn (colour, ground, 3.0));
        g.fillPath (icon);
        iconSpaceUsed = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textArea (bounds.getX() + iconSpaceUsed, textTop, bounds.getWidth(),
                                         bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textArea.toFloat());
}
} // namespace ui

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
constexpr int edgeGaps = 4 * 10;

// The framework balances the lengths of an alert's lines, and below a
// sentence sits a path that cannot break, it splits the sentence to match the
// path ("...left as it" over "was:"). Laid out again at the width the window
// keeps for its text, each paragraph breaks only where it must. The message
// is the one the window keeps for screen readers, behind its title and ". ".
juce::TextLayout layOutUnbalanced (juce::LookAndFeel& look, juce::AlertWindow& alert, float width)
{
    auto message = alert.getDescription();
    const auto titled = alert.getName() + ". ";
    if (message.startsWith (titled))
        message = message.substring (titled.length());

    juce::AttributedString text;
    text.append (alert.getName(), look.getAlertWindowTitleFont());
    if (message.isNotEmpty())
        text.append ("\n\n" + message, look.getAlertWindowMessageFont());
    text.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text.setJustification (juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayout (text, width);
    return layout;
}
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
    // Only an alert with a sign: a centred one's lines are centred on the
    // width the framework chose, which the window's width was made from.
    if (iconSpaceUsed > 0 && textLayout.getNumLines() > 0)
    {
        const auto width = juce::jmax (textLayout.getWidth(), (float) (alert.getWidth() - iconSpaceUsed - edgeGaps));
        const auto unbalanced = layOutUnbalanced (*this, alert, width);
        // Never taller than the box the framework made for its own lines.
        if (unbalanced.getHeight() <= textLayout.getHeight() + 0.5f)
        {
            unbalanced.draw (g, textArea.toFloat());
            return;
        }
    }
    textLayout.draw (g, textArea.toFloat());
}
} // namespace ui

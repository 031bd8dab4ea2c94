/*
 * Free drawing helpers for the editor's recurring surfaces: display windows and their text,
 * recessed screens, section headers, ruled frames and columns, plus greying out controls. Each
 * helper reads palette() at the moment it draws, so a theme change shows on the next paint and
 * nothing is cached here. drawHeaderPlate and paintColumn choose between a filled style and a
 * ruled style by the palette's ruled flag. The ruled style goes through drawRuledName and
 * drawRuledFrame.
 */
#include "ui/foundation/Drawing.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
// Each of x, y, width and height is rounded on its own, giving the integer box that drawFittedText
// takes; (10.4, 3.6, 20.3, 8.2) becomes (10, 4, 20, 8).
juce::Rectangle<int> roundedToInts (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}

// The square root of a weighted sum of squared channels, with green weighted most; the weights sum
// to 1, so white gives 1.0 and pure blue about 0.26.
float perceivedBrightness (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}
} // namespace

juce::Colour atAlphaFactor (juce::Colour c, float factor)
{
    // The negated test also catches NaN, which fails every comparison, so a NaN factor gives a
    // fully transparent colour instead of reaching the rounding below.
    if (! (factor > 0.0f))
        return c.withAlpha ((juce::uint8) 0);
    if (factor >= 1.0f)
        return c.withAlpha ((juce::uint8) 255);
    // For example, 0.16 gives roundToInt (40.8) = 41.
    return c.withAlpha ((juce::uint8) juce::roundToInt (factor * 255.0f));
}

juce::Rectangle<float> drawLcd (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
{
    const auto& p = palette();
    g.setColour (p.lcdBezel);
    g.fillRoundedRectangle (area, 2.5f);

    // The glass is inset 2 px when lit and 1.5 px when not; widths are clamped at 0, so an area
    // narrower than both insets gives an empty glass rather than a negative one.
    const float inset = lit ? 2.0f : 1.5f;
    const juce::Rectangle<float> glass (area.getX() + inset, area.getY() + inset,
                                        juce::jmax (area.getWidth() - 2.0f * inset, 0.0f),
                                        juce::jmax (area.getHeight() - 2.0f * inset, 0.0f));
    g.setColour (lit ? p.lcdGlassLit : p.lcdGlass);
    g.fillRoundedRectangle (glass, 1.2f);

    // One-pixel shadow lines along the glass's top and left edges make the glass read as sunk
    // below the bezel.
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x29));
    g.fillRect (juce::Rectangle<float> (glass.getX(), glass.getY(), glass.getWidth(), 1.0f));
    g.fillRect (juce::Rectangle<float> (glass.getX(), glass.getY(), 1.0f, glass.getHeight()));
    return glass;
}

void drawLcdText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                  juce::Justification justification, float minimumHorizontalScale, float level, bool lit)
{
    const auto& p = palette();
    const auto ink = lit ? p.lcdInkDark : p.lcdInk;
    const auto glass = lit ? p.lcdGlassLit : p.lcdGlass;
    // Ink brighter than its glass gets a halo; ink darker than its glass gets a drop shadow.
    const bool glows = perceivedBrightness (ink) > perceivedBrightness (glass);
    // A whole-pixel box, so the one-pixel offsets below move the text by exactly one pixel.
    const auto box = roundedToInts (area);

    g.setFont (font);
    auto draw = [&] (juce::Rectangle<int> r) {
        g.drawFittedText (text, r, justification, 1, minimumHorizontalScale);
    };

    if (glows)
    {
        // Four faint copies, offset one pixel left, right, up and down at 16% of level, form the
        // glow, and the full-strength text drawn last sits on top; at level 1 each copy's alpha is
        // 41.
        g.setColour (atAlphaFactor (ink, 0.16f * level));
        draw (box.translated (-1, 0));
        draw (box.translated (1, 0));
        draw (box.translated (0, -1));
        draw (box.translated (0, 1));
    }
    else
    {
        // A single copy one pixel down and right, at 14% of level.
        g.setColour (atAlphaFactor (ink, 0.14f * level));
        draw (box.translated (1, 1));
    }

    g.setColour (atAlphaFactor (ink, level));
    draw (box);
}

void drawScreen (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    const auto& p = palette();
    g.setColour (p.well);
    g.fillRoundedRectangle (area, cornerRadius);

    // Only palettes with lcdWindows get the bezel ring; it is inset by half its 1.5 px stroke so
    // the stroke stays inside the area.
    if (p.lcdWindows)
    {
        g.setColour (p.lcdBezel);
        g.drawRoundedRectangle (area.getX() + 0.75f, area.getY() + 0.75f, juce::jmax (area.getWidth() - 1.5f, 0.0f),
                                juce::jmax (area.getHeight() - 1.5f, 0.0f), cornerRadius, 1.5f);
    }
}

void drawSectionHeader (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (fonts::engraved (13.0f, true));
    // The title takes the area less its bottom 3 px, and the 2 px rule fills the bottom 2 px,
    // leaving a 1 px gap between them.
    g.drawText (title.toUpperCase(),
                juce::Rectangle<float> (area.getX(), area.getY(), area.getWidth(), juce::jmax (area.getHeight() - 3.0f, 0.0f)),
                juce::Justification::centredLeft, true);
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getBottom() - 2.0f, area.getWidth(), 2.0f));
}

void drawHeaderPlate (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, juce::Colour colour)
{
    const auto& p = palette();
    // Ruled palettes draw the title as a ruled name inset 6 px on each side instead of a filled
    // plate.
    if (p.ruled)
    {
        drawRuledName (g, title,
                       { area.getX() + 6.0f, area.getY(), juce::jmax (area.getWidth() - 12.0f, 0.0f),
                         juce::jmax (area.getHeight(), 0.0f) });
        return;
    }

    g.setColour (colour.withAlpha ((juce::uint8) 0xE6));
    g.fillRoundedRectangle (area, 3.0f);
    // A 1 px highlight just inside the plate's top edge, kept 3 px clear of each rounded corner.
    g.setColour (p.highlight.withAlpha ((juce::uint8) 0x2E));
    g.fillRect (juce::Rectangle<float> (area.getX() + 3.0f, area.getY() + 1.0f, juce::jmax (area.getWidth() - 6.0f, 0.0f), 1.0f));
    g.setColour (p.textOnAccent);
    g.setFont (fonts::engraved (13.0f, true));
    g.drawFittedText (title.toUpperCase(), roundedToInts (area), juce::Justification::centred, 1, 0.7f);
}

void drawRuledFrame (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (palette().text.withAlpha ((juce::uint8) 0xE6));
    // The half-pixel inset puts the 1 px stroke on whole pixels inside the area.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                            juce::jmax (area.getHeight() - 1.0f, 0.0f), 1.5f, 1.0f);
}

void drawRuledName (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area)
{
    const auto& p = palette();
    g.setFont (fonts::engraved (13.0f, true));
    g.setColour (p.text);
    g.drawFittedText (title.toUpperCase(),
                      roundedToInts ({ area.getX(), area.getY(), area.getWidth(), juce::jmax (area.getHeight() - 3.0f, 0.0f) }),
                      juce::Justification::centredLeft, 1, 0.7f);
    g.setColour (p.text.withAlpha ((juce::uint8) 0xE6));
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getBottom() - 1.0f, area.getWidth(), 1.0f));
}

void paintColumn (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = palette();
    const auto r = area.toFloat();
    if (p.ruled)
    {
        drawRuledFrame (g, r);
        return;
    }

    g.setColour (p.surface.withAlpha ((juce::uint8) 0x8C));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (p.outline.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                            juce::jmax (r.getHeight() - 1.0f, 0.0f), 5.0f, 1.0f);
}

void setGreyed (juce::Component& component, bool greyed)
{
    // isEnabled is also false under a disabled parent, so such a control asked to grey keeps its
    // alpha untouched.
    if (component.isEnabled() == ! greyed)
        return;

    component.setEnabled (! greyed);
    const float greyedAlpha = palette().greyedAlpha;
    // A palette whose greyedAlpha is 0 or below falls back to 0.3, so a greyed control never
    // becomes invisible.
    component.setAlpha (greyed ? (greyedAlpha > 0.0f ? greyedAlpha : 0.3f) : 1.0f);
}
} // namespace ui

/*
 * Draws the panel surface beneath its child components from a PanelLayout and a SurfaceState, with
 * the palette's ruled flag choosing between an engraved style and a filled style. paintSurface
 * fills the background, draws the title and subtitle, draws the tempo through whichever callback
 * suits the style, and adds the keyboard lip. With Perform up it stops there. Otherwise it adds
 * the four section frames, two flow arrows, the EXT label and the voice count. Nothing is kept
 * between calls, so each paint recomputes everything from its arguments.
 */
#include "ui/panel/PanelPainting.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/panel/PanelReadouts.h"

#include <cmath>

namespace panelpainting
{
namespace
{
constexpr const char* titleText = "ORVO PL-7";

void paintTitle (juce::Graphics& g, juce::Rectangle<int> title)
{
    const auto& p = ui::palette();
    const auto font = ui::fonts::engraved (22.0f, true);
    g.setFont (font);
    const juce::Rectangle<int> textArea (title.getX() + 4, title.getY(), juce::jmax (0, title.getWidth() - 4), title.getHeight());
    // In the ruled style the name is knocked out of a solid plate. A bar in the text colour is
    // sized to the measured string plus 16 px, the name is drawn over it in the background colour,
    // and a 1 px rule sits 2 px below the title area.
    if (p.ruled)
    {
        // An engraved name plate with a rule beneath it.
        const float w = font.getStringWidthFloat (titleText);
        g.setColour (p.text);
        // The plate is 28 px tall and centred on the title's mid-height. It starts 4 px left of
        // the title so it reaches past the text's 4 px indent.
        g.fillRect (juce::Rectangle<float> ((float) title.getX() - 4.0f, (float) (title.getY() + title.getHeight() / 2 - 14),
                                            std::ceil (w) + 16.0f, 28.0f));
        g.setColour (p.background);
        g.drawText (titleText, textArea, juce::Justification::centredLeft, true);
        g.setColour (p.text.withAlpha ((juce::uint8) 0xE6));
        g.fillRect (juce::Rectangle<int> (title.getX() - 4, title.getBottom() + 2, title.getWidth() + 8, 1));
        return;
    }
    g.setColour (p.text);
    g.drawText (titleText, textArea, juce::Justification::centredLeft, true);
}

void paintSubtitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& learnStatus,
                    const ui::FileProblem& presetNotice)
{
    const auto& p = ui::palette();
    // The notice answers what the player just pressed, and lasts seconds;
    // the learn prompt stands for as long as learning is armed.
    if (! presetNotice.isEmpty())
    {
        // Up to two lines of notice are drawn in the subtitle area. The return keeps the learn
        // prompt and subtitle from drawing over it.
        ui::drawFileProblem (g, presetNotice, area, ui::fonts::legend (13.0f, false), 2);
        return;
    }
    if (learnStatus.isNotEmpty())
    {
        g.setColour (p.warningText);
        g.setFont (ui::fonts::legend (13.0f, false));
        // Fitted text may squash to 0.8 of its width and wrap to two lines, so a long learn prompt
        // stays inside the subtitle area.
        g.drawFittedText (learnStatus, area, juce::Justification::centredLeft, 2, 0.8f);
        return;
    }
    g.setColour (p.textDim);
    // With no notice and no learn prompt, the fixed subtitle is drawn: 13 pt in the ruled style,
    // 12 pt otherwise.
    g.setFont (ui::fonts::engraved (p.ruled ? 13.0f : 12.0f, false));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("KARPLUS-STRONG  \xc2\xb7  QUORVANE")), area,
                juce::Justification::centredLeft, true);
}

void paintArrow (juce::Graphics& g, float x0, float y0)
{
    juce::Path arrow;
    // A right-pointing triangle, 7 px long and 10 px tall, starting 2 px right of x0. Its tip at
    // x0 + 9 lands inside the 12 px gap between adjacent section frames.
    arrow.addTriangle (x0 + 2.0f, y0 - 5.0f, x0 + 2.0f, y0 + 5.0f, x0 + 9.0f, y0);
    g.fillPath (arrow);
}
} // namespace

void section (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name, juce::Colour colour)
{
    const auto& p = ui::palette();
    // The header strip is inset 12 px at each side and 8 px from the top. Its height is capped at
    // 22 and at the frame height less 16, so a tiny frame gives zero rather than a negative size.
    const juce::Rectangle<float> header ((float) area.getX() + 12.0f, (float) area.getY() + 8.0f,
                                         (float) juce::jmax (0, area.getWidth() - 24),
                                         (float) juce::jmin (juce::jmax (0, area.getHeight() - 16), 22));
    if (p.ruled)
    {
        ui::drawRuledFrame (g, area.toFloat());
        ui::drawRuledName (g, name, header);
        return;
    }
    g.setColour (p.surface);
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (p.outline.withAlpha ((juce::uint8) 0xCC));
    // Offsetting by half a pixel and shrinking by one puts the 1 px stroke on whole pixels, just
    // inside the filled area.
    g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f, (float) juce::jmax (0, area.getWidth() - 1),
                            (float) juce::jmax (0, area.getHeight() - 1), 6.0f, 1.0f);
    ui::drawSectionHeader (g, header, name, colour);
}

void paintKeyboardLip (juce::Graphics& g, int panelWidth)
{
    const auto& p = ui::palette();
    const float w = (float) panelWidth;
    // The lip is fixed at y 933 to 939, below the pages, which end at 932, and above the keyboard
    // at 940. It therefore assumes the design-size layout, whatever the width passed.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFE2E3E4), 0.0f, 933.0f, juce::Colour (0xFF8F9194), 0.0f, 939.0f, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 933.0f, w, 6.0f));

    // A fixed seed yields the same 260 strokes on every paint, so repainting part of the lip
    // matches what is already on screen.
    juce::Random random (7);
    for (int stroke = 0; stroke < 260; ++stroke)
    {
        const float fx = random.nextFloat(), fy = random.nextFloat();
        const bool light = random.nextBool();
        const float fa = random.nextFloat(), fw = random.nextFloat();
        // Alpha runs from 0.06 to 0.12 of full, which is 15 to 31 after rounding. Each stroke is
        // 20 to 110 px long and half a pixel tall.
        const auto alpha = (juce::uint8) juce::roundToInt (255.0f * (0.06f + 0.06f * fa));
        g.setColour ((light ? p.highlight : p.shadow).withAlpha (alpha));
        g.fillRect (juce::Rectangle<float> (fx * w, 933.0f + 6.0f * fy, 20.0f + 90.0f * fw, 0.5f));
    }
    // A brighter top edge and a darker bottom edge frame the brushed strokes.
    g.setColour (p.highlight.withAlpha ((juce::uint8) 0xB2));
    g.fillRect (juce::Rectangle<float> (0.0f, 933.0f, w, 1.0f));
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x99));
    g.fillRect (juce::Rectangle<float> (0.0f, 938.0f, w, 1.0f));
}

void paintSurface (juce::Graphics& g, const PanelLayout& l, const SurfaceState& s)
{
    const auto& p = ui::palette();
    g.fillAll (p.background);
    paintTitle (g, l.title);
    paintSubtitle (g, l.subtitle, s.learnStatus, s.presetNotice);

    // The tempo belongs to the tab row; the Perform page shows its own, so
    // none floats over the page while it is up.
    if (! s.perform)
    {
        // Each tempo painter is an optional std::function and an empty one is skipped. The ruled
        // style uses the vintage readout in its own rectangle, the other style uses the text line.
        if (p.ruled && s.paintVintageTempo)
            s.paintVintageTempo (g, l.vintageTempo);
        else if (! p.ruled && s.paintTempoLine)
            s.paintTempoLine (g, l.tempoLine);
    }

    // The lip is drawn before the Perform check, so it shows under the keyboard on the Perform
    // page too.
    if (p.ruled && s.withKeyboard)
        paintKeyboardLip (g, PanelLayout::width);

    if (s.perform)
        return;

    section (g, l.exciter, "EXCITER", p.rose);
    section (g, l.string, "STRING", p.orange);
    section (g, l.filters, "FILTERS", p.blue);
    section (g, l.joystickFrame, "JOYSTICK", p.rose);

    // The signal runs from the exciter into the string, and on into the filters.
    g.setColour (p.textDim);
    // Both arrows sit 22 px below the section tops, level with the headers, at the right edges of
    // EXCITER and STRING. None follows FILTERS.
    const float arrowY = (float) l.exciter.getY() + 22.0f;
    paintArrow (g, (float) l.exciter.getRight(), arrowY);
    paintArrow (g, (float) l.string.getRight(), arrowY);

    g.setFont (ui::fonts::engraved (p.ruled ? 13.0f : 12.0f, false));
    g.drawText ("EXT", l.extLabel, juce::Justification::centredLeft, true);

    // The voice count is drawn only off the Perform page, after the early return above.
    ui::paintVoiceCount (g, l.tabRow, l.voiceWindow, s.voices);
}
} // namespace panelpainting

/*
 * Paints the display from what its layout and timer already stored (segments, handles, release
 * marker, trail, playhead) and changes none of that state. paint draws every layer itself and
 * calls the label, handle, readout and playhead helpers last, each only when its condition holds,
 * so later layers sit on top. Positions come from the segments' x ranges and from pointAt, and
 * levels from Plot::yOf.
 */
#include "ui/pages/envelope/EnvelopeDisplay.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

/*  The envelope display's drawing, back to front: screen, mid line, stage
    separators, filled curve, release marker, loop arrow, labels, handles,
    drag readout, playhead. */

namespace ui
{
namespace
{
// drawFittedText takes an integer rectangle, so the float label box is rounded to whole pixels
// first.
juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

void EnvelopeDisplay::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto p = plot();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float bottom = p.top + p.height;

    drawScreen (g, { 0.0f, 0.0f, W, H }, 3.0f);

    // The mid line sits at level 0.5, halfway down the plot.
    g.setColour (pal.paperDim.withAlpha ((juce::uint8) 0x99));
    g.fillRect (juce::Rectangle<float> (5.0f, p.top + p.height / 2.0f, p.width, 0.5f));

    g.setColour (pal.paperDim.withAlpha ((juce::uint8) 0xcc));
    const float dashes[] = { 2.0f, 3.0f };
    // Starting at 1 puts a separator at the left edge of every segment but the first, so none is
    // drawn at the plot's left border.
    for (size_t i = 1; i < segments.size(); ++i)
        if (p.height >= 0.1f)
            g.drawDashedLine ({ segments[i].x0, p.top, segments[i].x0, bottom }, dashes, 2, 0.8f);

    // Held and released segments go into separate paths so the release can be filled and stroked
    // differently. Each segment joins the previous one in its path with a straight line, which
    // closes any gap between one segment's end and the next one's start.
    juce::Path heldPath, releasePath;
    for (const auto& s : segments)
    {
        auto& path = s.released ? releasePath : heldPath;
        const auto start = pointAt (s, 0.0f);
        if (path.isEmpty())
            path.startNewSubPath (start);
        else
            path.lineTo (start);
        // Ramps are sampled at 20 points so a bent ramp is drawn as a smooth curve; flat and
        // sustain stages keep one level, so their two ends are enough.
        const int pieces = shape.stages[(size_t) s.stage].kind == EnvelopeShape::Stage::ramp ? 20 : 1;
        for (int j = 1; j <= pieces; ++j)
            path.lineTo (pointAt (s, (float) j / (float) pieces));
    }

    // Closes the curve down to the plot's bottom, using the path's bounds for the right and left
    // edges, and fills the enclosed area with a faint trace colour. This relies on the path
    // running left to right, as the segments do.
    const auto fillUnder = [&] (const juce::Path& path) {
        if (path.isEmpty())
            return;
        auto closed = path;
        const auto bounds = path.getBounds();
        closed.lineTo (bounds.getRight(), bottom);
        closed.lineTo (bounds.getX(), bottom);
        closed.closeSubPath();
        g.setColour (traceColour.withAlpha ((juce::uint8) 0x29));
        g.fillPath (closed);
    };
    fillUnder (heldPath);
    // An indicative release is only drawn dashed, never filled, so it reads as a possible fall
    // rather than a stage of its own.
    if (! shape.indicativeRelease)
        fillUnder (releasePath);

    g.setColour (traceColour);
    const juce::PathStrokeType solid (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.strokePath (heldPath, solid);
    if (! releasePath.isEmpty())
    {
        if (shape.indicativeRelease)
        {
            juce::Path dashed;
            const float releaseDashes[] = { 4.0f, 3.0f };
            // A dashed stroke yields an outline path, which must then be filled rather than
            // stroked.
            juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createDashedStroke (dashed, releasePath, releaseDashes, 2);
            g.fillPath (dashed);
        }
        else
            g.strokePath (releasePath, solid);
    }

    // releaseX stays negative when there is no release point to mark.
    if (releaseX >= 0.0f)
    {
        g.setColour (pal.traceDim.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (juce::Rectangle<float> (releaseX - 0.5f, p.top, 1.0f, p.height));
    }

    // The loop arrow needs at least 30 px of height, because it is drawn 4 px above the plot's
    // top.
    if (shape.loopStart >= 0 && H >= 30.0f && ! segments.empty())
    {
        float a = -1.0f, b = -1.0f;
        // a is the left edge of the first held segment at or after loopStart and b is the right
        // edge of the last one, so the span covers both drawings of the loop. For example, loop
        // segments from x 40 to 100 give an arrow from 100 back to 41.
        for (const auto& s : segments)
            if (! s.released && s.stage >= shape.loopStart)
            {
                if (a < 0.0f)
                    a = s.x0;
                b = s.x1;
            }
        // A span of 12 px or less is too short to hold an arrow with a 5 px head.
        if (a >= 0.0f && b - a > 12.0f)
        {
            juce::Path arrow;
            arrow.addArrow ({ b, p.top - 4.0f, a + 1.0f, p.top - 4.0f }, 1.0f, 5.0f, 5.0f);
            g.setColour (pal.traceDim);
            g.fillPath (arrow);
        }
    }

    if (showLabels && ! segments.empty())
        paintLabels (g, p);
    // Handles appear only on an editable display, and only while the mouse is over it or a drag is
    // under way.
    if (editable && (hovering || dragHandle >= 0) && ! handles.empty())
        paintHandles (g);
    if (dragHandle >= 0)
        paintReadout (g);
    if (playhead.has_value() && trailCount >= 1)
        paintPlayhead (g);
}

void EnvelopeDisplay::paintLabels (juce::Graphics& g, const Plot& p)
{
    const auto& pal = palette();
    const float rowTop = p.top + p.height + 2.0f;
    const float rowHeight = juce::jmax ((float) getHeight() - rowTop, 0.0f);
    const auto nameFont = fonts::engraved (pal.captionSize (10.5f), true);
    const auto timeFont = fonts::readout (8.5f, false);

    for (const auto& s : segments)
    {
        const float width = s.x1 - s.x0;
        const auto& stage = shape.stages[(size_t) s.stage];
        // Repeat drawings are left unlabelled so each stage name appears once, under its first
        // drawing.
        if (s.repeat || width < 12.0f || stage.name.isEmpty())
            continue;
        // A name wider than its segment is skipped instead of being clipped.
        if (nameFont.getStringWidthFloat (stage.name) > width)
            continue;

        g.setColour (pal.traceDim);
        g.setFont (nameFont);
        if (showTimes && stage.timeLabel.isNotEmpty() && width > 34.0f)
        {
            // The row is split between name and time. For example, a 20 px row without period
            // lettering gives 10 px to the name and the remaining 10 px to the time.
            const float nameHeight = pal.periodLettering ? 15.0f : rowHeight / 2.0f;
            g.drawText (stage.name, juce::Rectangle<float> (s.x0, rowTop, width, juce::jmax (nameHeight, 0.0f)),
                        juce::Justification::centred, true);
            g.setColour (pal.accent.withAlpha ((juce::uint8) 0xd9));
            g.setFont (timeFont);
            g.drawFittedText (stage.timeLabel,
                              roundedRect (s.x0, rowTop + nameHeight, width, juce::jmax (rowHeight - nameHeight, 0.0f)),
                              juce::Justification::centred, 1, 0.7f);
        }
        else
            g.drawText (stage.name, juce::Rectangle<float> (s.x0, rowTop, width, rowHeight), juce::Justification::centred,
                        true);
    }
}

void EnvelopeDisplay::paintHandles (juce::Graphics& g)
{
    const auto& pal = palette();
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& h = handles[i];
        // The hovered or dragged handle is drawn larger (9 px against 6 px) with a brighter,
        // thicker rim.
        const bool active = (int) i == hoverHandle || (int) i == dragHandle;
        const float size = active ? 9.0f : 6.0f;
        const auto rim = active ? pal.trace : traceColour.brighter (0.4f);
        const float rimWidth = active ? 1.6f : 1.2f;
        const float x = h.position.x, y = h.position.y;

        // Curve handles are diamonds and level and time handles are circles. An inactive diamond's
        // corners lie at r = 4 px and an active one's at 5.5 px.
        if (h.curve)
        {
            const float r = size / 2.0f + 1.0f;
            juce::Path diamond;
            diamond.startNewSubPath (x, y - r);
            diamond.lineTo (x + r, y);
            diamond.lineTo (x, y + r);
            diamond.lineTo (x - r, y);
            diamond.closeSubPath();
            g.setColour (pal.well);
            g.fillPath (diamond);
            g.setColour (rim);
            g.strokePath (diamond, juce::PathStrokeType (rimWidth, juce::PathStrokeType::mitered,
                                                         juce::PathStrokeType::butt));
        }
        else
        {
            const juce::Rectangle<float> circle (x - size / 2.0f, y - size / 2.0f, size, size);
            g.setColour (pal.well);
            g.fillEllipse (circle);
            g.setColour (rim);
            g.drawEllipse (circle, rimWidth);
        }
    }
}

void EnvelopeDisplay::paintReadout (juce::Graphics& g)
{
    // The value text comes from the held copy in dragged, since a relayout mid-drag may shift
    // indices. The position still comes from handles[dragHandle], so the index is bounds-checked
    // first.
    if (dragHandle >= (int) handles.size() || ! dragged.has_value())
        return;
    const auto& pal = palette();
    const auto& h = handles[(size_t) dragHandle];
    const auto text = dragged->parameter->getCurrentValueAsText();
    const auto font = fonts::readout (pal.readoutSize (11.0f), true);
    const float width = font.getStringWidthFloat (text) + 10.0f;
    // The box is 10 px wider than the text and sits 22 px above the handle. It is then pushed
    // inside the component, with 1 px to spare, so a handle near an edge keeps its readout
    // visible.
    const auto box = juce::Rectangle<float> (h.position.x - width / 2.0f, h.position.y - 22.0f, width, 16.0f)
                         .constrainedWithin (getLocalBounds().toFloat().reduced (1.0f));

    if (pal.lcdWindows)
    {
        const auto glass = drawLcd (g, box.expanded (1.0f), false);
        drawLcdText (g, text, glass, font, juce::Justification::centred, 0.7f, 1.0f, false);
        return;
    }
    g.setColour (pal.well.withAlpha ((juce::uint8) 0xeb));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (pal.accent);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}

void EnvelopeDisplay::paintPlayhead (juce::Graphics& g)
{
    const auto dotAt = [&g] (juce::Point<float> centre, float diameter) {
        g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
    };
    // The trail is drawn oldest first so newer dots overlap older ones. Opacity falls with age: k
    // = 1 gives 0.315 and k = 9 gives 0.035.
    for (int k = trailCount - 1; k >= 1; --k)
    {
        g.setColour (atAlphaFactor (traceColour.brighter (0.5f), (1.0f - (float) k / 10.0f) * 0.35f));
        dotAt (trail[(size_t) k], 4.0f);
    }
    // The dot scales with the display's height, clamped to 6–12 px; a 30 px tall display gives 9
    // px. A faint halo is drawn first, then a bright core half as wide.
    const float d = juce::jlimit (6.0f, 12.0f, (float) getHeight() * 0.3f);
    g.setColour (traceColour.brighter (0.4f).withAlpha ((juce::uint8) 0x59));
    dotAt (trail[0], d);
    g.setColour (traceColour.brighter (0.9f));
    dotAt (trail[0], d / 2.0f);
}
} // namespace ui

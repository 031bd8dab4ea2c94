// The knob: scale ticks, track and value arcs, the live modulation ring, and
// the body in two looks (a flat skirt with a gradient cap in Night and Panel;
// a lit black skirt, coloured ring and knurled metal cap in Vintage). Also
// the knob's value box and the value popup.

#include "ui/foundation/PanelLookAndFeel.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/controls/Knob.h"

namespace ui
{
namespace
{
// Angles run clockwise from twelve o'clock, the convention JUCE's rotary sliders and addCentredArc
// use. Angle 0 gives the point straight above the centre, π/2 the point to its right.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // Butt caps make the stroke end exactly at from and to, so the value arc and the track end at
    // the same place.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void radialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to, float width)
{
    // A stroke along one ray of the circle, from radius `from` out or in to radius `to`.
    g.drawLine (juce::Line<float> (onCircle (centre, from, angle), onCircle (centre, to, angle)), width);
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

juce::Colour shifted (juce::Colour c, float amount)
{
    // A positive amount brightens and a negative one darkens by its size, so one signed number can
    // shade either way.
    return amount >= 0.0f ? c.brighter (amount) : c.darker (-amount);
}

// A disc lit from the upper left.
void fillLitDisc (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour c, float light)
{
    // d = r/√2 puts both gradient ends on the 45° diagonal at the rim. The upper left takes c
    // shifted by light, and the lower right is shifted the other way by the same amount: light
    // 0.35 brightens one side by 0.35 and darkens the other by 0.35.
    const float d = 0.7071f * r;
    g.setGradientFill (juce::ColourGradient (shifted (c, light), centre.x - d, centre.y - d,
                                             light > 0.0f ? c.darker (light) : c.brighter (-light),
                                             centre.x + d, centre.y + d, false));
    fillCircle (g, centre, r);
}

// A highlight over the upper left part of a rim.
void rimLight (juce::Graphics& g, juce::Point<float> centre, float r, float strength)
{
    juce::Path arc;
    // The arc runs from about 126° anticlockwise of twelve o'clock, past nine, to about 14°
    // clockwise of twelve, covering the rim's upper left.
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, -2.2f, 0.25f, true);
    g.setColour (atAlphaFactor (palette().highlight, strength));
    g.strokePath (arc, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

std::optional<juce::Colour> skirtColourOf (juce::Slider& slider)
{
    // The property holds the skirt colour as an integer ARGB value. A void value means no
    // override, and the palette's own knob colours are used.
    const auto& value = slider.getProperties()[skirtColourProperty];
    if (value.isVoid())
        return std::nullopt;
    return juce::Colour ((juce::uint32) (juce::int64) value);
}
} // namespace

void PanelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& p = palette();
    // The Vintage body needs both the palette's cabinetKnobs flag and this look and feel's
    // vintageKnob flag. Either alone gives the Night and Panel body.
    const bool vintage = p.cabinetKnobs && vintageKnob;
    const bool enabled = slider.isEnabled();

    // R is half the smaller side, and the centre puts that square in the middle of the bounds: 80
    // × 60 at (0, 0) gives R = 30 and centre (40, 30).
    const float R = (float) juce::jmin (width, height) / 2.0f;
    const juce::Point<float> centre ((float) x + ((float) width - 2.0f * R) / 2.0f + R,
                                     (float) y + ((float) height - 2.0f * R) / 2.0f + R);
    const float span = endAngle - startAngle;
    const float valueAngle = startAngle + sliderPos * span;
    // Radii go from the outside in: ticks between ro and ro − L, the track at ar, then the body at
    // br. For R = 30: L = 3.9, ro = 29.5, tw = 2.7, ar = 23.75, br = 20.9 and pw = 2.55. The jmax
    // floors keep small knobs legible.
    const float L = juce::jmax (0.13f * R, 2.0f);
    const float ro = R - 0.5f;
    const float tw = juce::jmax (0.09f * R, 1.6f);
    const float ar = R - L - tw / 2.0f - 1.0f;
    const float br = ar - tw / 2.0f - juce::jmax (0.05f * R, 1.0f);
    const float pw = juce::jmax (0.085f * R, 1.5f);

    float originAngle = startAngle;
    // A range that spans zero draws its value arc from zero's angle, so a bipolar control grows
    // either way from there. Vintage clamps zero's proportion to the travel, while the other looks
    // use it as the slider gives it.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
    {
        auto p0 = (float) slider.valueToProportionOfLength (0.0);
        if (vintage)
            p0 = juce::jlimit (0.0f, 1.0f, p0);
        originAngle = startAngle + p0 * span;
    }

    // Only a Knob with a modulation reading shows the ring, and only while enabled. The reading is
    // a proportion of travel, clamped to 0–1 before it becomes an angle.
    const auto* knob = dynamic_cast<Knob*> (&slider);
    const bool showModulation = enabled && knob != nullptr && knob->tracker.reading.has_value();
    const float modulationAngle = showModulation
                                      ? startAngle + juce::jlimit (0.0f, 1.0f, *knob->tracker.reading) * span
                                      : 0.0f;

    // 1. Scale ticks.
    {
        // In Night and Panel the ticks fade to alpha 0x59 on a disabled knob, against 0xBF when
        // enabled. Vintage keeps full textDim either way.
        const auto tickColour = vintage ? p.textDim : p.textDim.withAlpha ((juce::uint8) (enabled ? 0xBF : 0x59));
        const float majorWidth = vintage ? 1.4f : 1.3f, minorWidth = vintage ? 1.0f : 0.9f;
        const float m = vintage ? 0.35f : 0.3f;
        g.setColour (tickColour);
        for (int k = 0; k <= 10; ++k)
        {
            const float a = startAngle + (float) k / 10.0f * span;
            const bool major = k == 0 || k == 5 || k == 10;
            // There are eleven ticks at tenths of the travel, and all end at ro − L. The major
            // ones at 0, 5 and 10 start at the outer radius ro. The minor ones start m × L further
            // in, so they are shorter by 30% (35% in Vintage).
            radialLine (g, centre, a, major ? ro : ro - m * L, ro - L, major ? majorWidth : minorWidth);
        }
    }

    // 2. Track.
    g.setColour (p.well);
    strokeArc (g, centre, ar, startAngle, endAngle, tw);

    // 3. Value arc and modulation, only on an enabled knob.
    if (enabled)
    {
        // The arc is skipped when the value sits within 0.01 rad of its origin, so no zero-length
        // arc is stroked. jmin and jmax order the ends, so the arc draws whichever side of a
        // bipolar origin the value is on.
        if (std::abs (valueAngle - originAngle) > 0.01f)
        {
            g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
            strokeArc (g, centre, ar, juce::jmin (valueAngle, originAngle), juce::jmax (valueAngle, originAngle), tw);
        }

        if (showModulation)
        {
            const float lo = juce::jlimit (0.0f, 1.0f, knob->tracker.minimum);
            const float hi = juce::jlimit (0.0f, 1.0f, knob->tracker.maximum);
            // The band between the smallest and largest modulation is drawn only when they differ
            // by more than 0.002 of the travel. The test uses the unclamped values, and the
            // drawing uses the clamped ones.
            if (knob->tracker.maximum - knob->tracker.minimum > 0.002f)
            {
                g.setColour (p.modulation.withAlpha ((juce::uint8) (vintage ? 0x99 : 0x80)));
                strokeArc (g, centre, ar, startAngle + lo * span, startAngle + hi * span, tw);
            }
            if (! vintage)
            {
                g.setColour (p.modulation.withAlpha ((juce::uint8) 255));
                // In Night and Panel the live modulation shows as a dot on the track. Vintage
                // draws its dot after the body, over shadow discs that reach out to 1.16 × br.
                fillCircle (g, onCircle (centre, ar, modulationAngle), juce::jmax (0.85f * tw, 1.8f));
            }
        }
    }

    if (vintage)
    {
        drawVintageKnobBody (g, slider, centre, R, tw, pw, br, valueAngle, modulationAngle, showModulation);
        if (showModulation)
        {
            g.setColour (p.modulation.withAlpha ((juce::uint8) 255));
            fillCircle (g, onCircle (centre, ar, modulationAngle), juce::jmax (0.9f * tw, 1.8f));
        }
        return;
    }

    // Night and Panel body.
    auto top = p.knobFace, bottom = p.knobFaceDark;
    // A skirt colour replaces the palette's face gradient: the top is that colour brightened by
    // 0.15, and the bottom is darkened by 0.9.
    if (auto skirt = skirtColourOf (slider))
    {
        top = skirt->brighter (0.15f);
        bottom = skirt->darker (0.9f);
    }

    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x59));
    // A drop shadow of the body's size, lowered by 6% of R (at least 1 px).
    fillCircle (g, { centre.x, centre.y + juce::jmax (0.06f * R, 1.0f) }, br);

    g.setGradientFill (juce::ColourGradient (top, centre.x, centre.y - br, bottom, centre.x, centre.y + br, false));
    fillCircle (g, centre, br);

    // The cap is 70% of the body's radius, with its own top-to-bottom gradient over the skirt.
    const float cr = 0.7f * br;
    g.setGradientFill (juce::ColourGradient (p.knobEdge, centre.x, centre.y - cr, p.knobEdgeDark, centre.x, centre.y + cr, false));
    fillCircle (g, centre, cr);

    g.setColour (p.highlight.withAlpha ((juce::uint8) 0x14));
    // Insetting by half a pixel, with the size shrunk by one, keeps the thin highlight ring inside
    // the cap. The size is clamped at zero for a tiny knob.
    g.drawEllipse (centre.x - cr + 0.5f, centre.y - cr + 0.5f, juce::jmax (2.0f * cr - 1.0f, 0.0f),
                   juce::jmax (2.0f * cr - 1.0f, 0.0f), 0.8f);

    if (showModulation)
    {
        g.setColour (p.modulation.withAlpha ((juce::uint8) 255));
        // The modulation pointer is drawn first and thinner (0.85 × pw), so the value pointer lies
        // over it when both point the same way.
        radialLine (g, centre, modulationAngle, 0.25f * cr, br - 0.3f * pw, 0.85f * pw);
    }

    g.setColour (enabled ? p.knobPointer : p.textDim.withAlpha ((juce::uint8) 0x80));
    radialLine (g, centre, valueAngle, 0.25f * cr, br - 0.3f * pw, pw);
}

void PanelLookAndFeel::drawVintageKnobBody (juce::Graphics& g, juce::Slider& slider, juce::Point<float> centre,
                                            float, float, float pw, float br, float valueAngle,
                                            float modulationAngle, bool showModulation)
{
    const auto& p = palette();
    // The shadow falls to the lower right, opposite the upper-left light used by fillLitDisc and
    // rimLight.
    const juce::Point<float> shadowCentre (centre.x + 0.12f * br, centre.y + 0.18f * br);

    // V1. A soft shadow of three discs.
    for (auto [diameter, alpha] : { std::pair { 2.32f, 0x1A }, std::pair { 2.16f, 0x29 }, std::pair { 2.0f, 0x42 } })
    {
        g.setColour (p.shadow.withAlpha ((juce::uint8) alpha));
        fillCircle (g, shadowCentre, diameter * br / 2.0f);
    }

    // V2. The lit black skirt.
    fillLitDisc (g, centre, br, juce::Colour (0xFF222225), 0.35f);
    rimLight (g, centre, br - 0.6f, 0.22f);
    // The inner disc is 76% of the skirt's radius, darker and more steeply lit (0.5), so the skirt
    // reads as a bevelled step.
    fillLitDisc (g, centre, 0.76f * br, juce::Colour (0xFF161618), 0.5f);

    // V3. The coloured ring.
    auto ringColour = p.text;
    if (auto skirt = skirtColourOf (slider))
        ringColour = skirt->withMultipliedBrightness (1.75f).withMultipliedSaturation (0.9f);
    const float rw = juce::jmax (0.12f * br, 2.4f);
    // The cap's radius kr leaves room for the ring of width rw. The ring's centreline sits 0.2 px
    // outside rw/2 from the cap, and its outer edge, at 0.74 × br − 0.3, stays inside the inner
    // disc. For br = 20.9: rw = 2.51, kr = 12.46 and ringRadius = 13.91.
    const float kr = 0.74f * br - rw - 0.5f;
    const float ringRadius = kr + rw / 2.0f + 0.2f;
    g.setColour (ringColour);
    g.drawEllipse (centre.x - ringRadius, centre.y - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, rw);

    // V4. The knurled cap: 72 overlapping slices shaded like turned metal.
    const auto baseGrey = juce::Colour (0xFFB9BBBD);
    // There are 72 slices of 5°, each widened by 0.02 rad so it overlaps the next and no seams
    // show. t follows cos(2(a + 0.785)) and peaks twice per turn, at the upper left and the lower
    // right. The shift s = 0.5t − 0.32 runs from −0.32 (darkened) to +0.18 (brightened).
    for (int i = 0; i < 72; ++i)
    {
        const float a = (float) i * juce::MathConstants<float>::twoPi / 72.0f;
        const float b = (float) (i + 1) * juce::MathConstants<float>::twoPi / 72.0f + 0.02f;
        const float t = 0.5f + 0.5f * std::cos (2.0f * (a + 0.785f));
        const float s = 0.5f * t - 0.32f;
        juce::Path slice;
        slice.addPieSegment (centre.x - kr, centre.y - kr, 2.0f * kr, 2.0f * kr, a, b, 0.0f);
        g.setColour (shifted (baseGrey, s).withAlpha ((juce::uint8) 255));
        g.fillPath (slice);
    }

    // V5. Grooves and the cap's edge.
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x1A));
    // Three faint rings at 35%, 62% and 86% of the cap radius.
    for (float fraction : { 0.35f, 0.62f, 0.86f })
    {
        const float r = fraction * kr;
        g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 0.6f);
    }
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x8C));
    g.drawEllipse (centre.x - kr, centre.y - kr, 2.0f * kr, 2.0f * kr, 0.8f);

    // e is where the cap grooves stop, as a fraction of br: 3% of br short of the cap's edge.
    const float e = kr / br - 0.03f;
    const auto groove = juce::Colour (0xFF1A1A1C);

    // V6. Modulation pointer.
    if (showModulation)
    {
        g.setColour (groove);
        // A dark groove 1.5 × pw wide runs across the cap. The thinner coloured line then runs
        // over it, from near the centre to 97% of br, crossing the skirt as well.
        radialLine (g, centre, modulationAngle, 0.12f * br, e * br, 1.5f * pw);
        g.setColour (p.modulation.withAlpha ((juce::uint8) 255));
        radialLine (g, centre, modulationAngle, 0.1f * br, 0.97f * br, 0.8f * pw);
    }

    // V7. Value pointer: a line on the skirt, a groove across the cap.
    g.setColour (p.text);
    // The value line on the skirt runs from the inner disc's edge (0.76 × br) to 97% of br. On the
    // cap the value shows only as a groove.
    radialLine (g, centre, valueAngle, 0.76f * br, 0.97f * br, pw);
    g.setColour (groove);
    radialLine (g, centre, valueAngle, 0.12f * br, e * br, pw);
}

juce::Label* PanelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    const auto font = readoutFontFor (slider);
    // The readout font is set only when the base label's font differs from it.
    if (label->getFont() != font)
        label->setFont (font);
    // Boxes narrower than 64 px may squeeze their text to 60% width. Wider ones stop at 75%.
    label->setMinimumHorizontalScale (slider.getTextBoxWidth() < 64 ? 0.6f : 0.75f);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

// The value popup is always placed above the knob.
int PanelLookAndFeel::getSliderPopupPlacement (juce::Slider&) { return juce::BubbleComponent::above; }

void PanelLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>&,
                                   const juce::Rectangle<float>& body)
{
    const auto& p = palette();
    // With LCD windows the popup is an LCD panel over a shadow offset down and to the right.
    // Otherwise it is a rounded bubble in the bubble's own colours.
    if (p.lcdWindows)
    {
        g.setColour (p.shadow.withAlpha ((juce::uint8) 0x4C));
        g.fillRoundedRectangle (body.translated (1.5f, 2.0f), 2.5f);
        drawLcd (g, body, false);
        return;
    }

    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x4C));
    g.fillRoundedRectangle (body.translated (0.0f, 1.5f), 4.0f);
    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    // The outline is inset by half a pixel with the size shrunk by one, so the 1 px stroke falls
    // inside the body. Sizes are clamped at zero.
    g.drawRoundedRectangle (body.getX() + 0.5f, body.getY() + 0.5f, juce::jmax (body.getWidth() - 1.0f, 0.0f),
                            juce::jmax (body.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);
}
} // namespace ui

// Every standard widget other than the knob: text buttons (key caps with a
// lamp where the palette says so), labels and value boxes, combo boxes, popup menus,
// tooltips, text editors, scroll bars and the corner resizer.

#include "ui/foundation/PanelLookAndFeel.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
// A colour with its alpha byte multiplied (rounded half to even).
juce::Colour alphaTimes (juce::Colour c, float factor)
{
    // For example, alpha 255 × 0.5 = 127.5 rounds to 128. The clamp keeps factors above 1 or below
    // 0 inside a byte.
    const float a = std::nearbyint ((float) c.getAlpha() * factor);
    return c.withAlpha ((juce::uint8) juce::jlimit (0.0f, 255.0f, a));
}

// Walks from the component up through every ancestor. It is true if any of them has a component
// alpha below 1, that is, if compositing already fades this drawing.
bool translucentSelfOrParent (const juce::Component& c)
{
    for (auto* component = &c; component != nullptr; component = component->getParentComponent())
        if (component->getAlpha() < 1.0f)
            return true;
    return false;
}

// How bright a control's own drawing should be: full when enabled, and not
// dimmed a second time when setGreyed already made it translucent.
float disabledShare (const juce::Component& component, float fallback)
{
    // The cases in order: enabled gives 1. A theme with greyedAlpha of 0 or less gives the
    // caller's fallback (0.4 for key caps). An already translucent control or ancestor gives 1.
    // Anything else gives greyedAlpha.
    if (component.isEnabled())
        return 1.0f;
    const float greyedAlpha = palette().greyedAlpha;
    if (greyedAlpha <= 0.0f)
        return fallback;
    if (translucentSelfOrParent (component))
        return 1.0f;
    return greyedAlpha;
}

// Colours and state of one key cap, worked out afresh on each paint from the button and the
// palette.
struct KeyLook
{
    juce::Colour cap, ink, capLight;
    bool toggles = false;
    bool on = false;
};

KeyLook keyLook (const juce::Button& button)
{
    const auto& p = palette();
    KeyLook look;
    look.on = button.getToggleState();
    // A key that is toggled on takes keyDown. Otherwise the accentKeyProperty picks keyButton over
    // ivory; a missing property is a void var, which reads as false.
    look.cap = look.on ? p.keyDown : ((bool) button.getProperties()[accentKeyProperty] ? p.keyButton : p.ivory);
    look.ink = p.keyInk;
    look.capLight = look.cap.brighter (0.5f);
    // Only keys that toggle (clicking toggles them, or they belong to a radio group) get a lamp.
    look.toggles = button.getClickingTogglesState() || button.getRadioGroupId() != 0;
    return look;
}

struct KeyLayout
{
    juce::Rectangle<float> lamp;
    juce::Rectangle<int> textArea;
    juce::Font font;
};

KeyLayout keyLayout (const juce::Button& button, bool measure)
{
    const int w = button.getWidth(), h = button.getHeight();
    const float d = juce::jlimit (4.5f, 6.0f, 0.24f * (float) h);
    KeyLayout layout { { 4.0f, 4.0f, d, d },
                       { 4, 1, juce::jmax (w - 8, 0), juce::jmax (h - 2, 0) },
                       fonts::engraved (juce::jmin (juce::jmax (0.6f * (float) h, 13.0f), 15.0f), true) };
    if (! measure)
        return layout;

    const float tw = layout.font.getStringWidthFloat (button.getButtonText().toUpperCase());
    const float fh = layout.font.getHeight();
    const float need = layout.lamp.getRight() + 1.2f + 3.0f;

    // The default stays if the centred caption already clears the lamp sideways (within 1 px), or
    // clears it below (the text's 0.62-height band starts 4.2 px under the lamp), or overflows the
    // text area anyway. For example, w=80, h=22 and a 40 px caption give need = 9.28+4.2 = 13.48,
    // and (80−40)/2 = 20 ≥ 12.48, so the layout is unchanged.
    if (((float) w - tw) / 2.0f >= need - 1.0f
        || ((float) h - 0.62f * fh) / 2.0f >= layout.lamp.getBottom() + 4.2f
        || tw > (float) layout.textArea.getWidth())
        return layout;

    // Otherwise the text starts right of the lamp at ceil(need), with room = w−left−3 and never
    // below 0. This is used if the caption fits and the key is wider than 47 px.
    const int left = (int) std::ceil (need);
    const int room = juce::jmax (w - left, 3) - 3;
    if (tw <= (float) room && w > 47)
    {
        layout.textArea = { left, 1, room, juce::jmax (h - 2, 0) };
        return layout;
    }

    // The compact key: a smaller lamp and an unspaced caption.
    layout.lamp = { 3.0f, 3.0f, 4.5f, 4.5f };
    // A kerning factor of 0 narrows the caption.
    layout.font = layout.font.withExtraKerningFactor (0.0f);
    // ceil(3+4.5+1.2+3) = 12: the smaller lamp's right edge plus the same gap and margin as need.
    // The width keeps a 2 px right margin and never drops below 0.
    const int compactLeft = (int) std::ceil (3.0f + 4.5f + 1.2f + 3.0f);
    layout.textArea = { compactLeft, 1, juce::jmax (w - compactLeft, 2) - 2, juce::jmax (h - 2, 0) };
    return layout;
}

void strokeChevron (juce::Graphics& g, float xr, float h, float width)
{
    // A downward chevron 7 px wide, centred on xr, running from 1.5 px above the middle to 2 px
    // below it.
    juce::Path chevron;
    chevron.startNewSubPath (xr - 3.5f, h / 2.0f - 1.5f);
    chevron.lineTo (xr, h / 2.0f + 2.0f);
    chevron.lineTo (xr + 3.5f, h / 2.0f - 1.5f);
    g.strokePath (chevron, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Text sits top-left in the 15 pt legend font and wraps at maxWidth. getTooltipBounds measures
// with this and drawTooltip draws with it; unless the area clamped the box, the drawing width
// equals the measured width rounded up.
juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.append (text, fonts::legend (15.0f, false), colour);
    juce::TextLayout layout;
    layout.createLayout (s, maxWidth);
    return layout;
}
} // namespace

void PanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                             bool highlighted, bool down)
{
    const auto& p = palette();
    const float w = (float) button.getWidth(), h = (float) button.getHeight();

    // The key-cap look draws the cap, its rim and, for keys that toggle, a lamp; the plain look
    // draws a gradient slab.
    if (p.keyCaps)
    {
        const auto look = keyLook (button);
        // Pressing darkens the cap by 5%; hovering brightens it by 8%.
        const auto cap = down ? look.cap.darker (0.05f) : (highlighted ? look.cap.brighter (0.08f) : look.cap);
        // One level scales the alpha of every layer, so a disabled cap fades as a whole.
        const float level = disabledShare (button, 0.4f);

        g.setColour (alphaTimes (cap, level));
        // The cap fills the bounds at a half-pixel inset, and a lighter 1 px rim is drawn one
        // pixel further in.
        g.fillRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 1.5f);
        g.setColour (alphaTimes (look.capLight, level));
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 1.0f, 1.0f);

        if (! look.toggles)
            return;

        // The lamp comes from the same measured layout drawButtonText uses for toggling keys, so
        // caption and lamp never overlap.
        const auto r = keyLayout (button, true).lamp;
        // The LIVE switch lights in lcdSpare; every other lamp lights in clip.
        const auto lamp = button.getComponentID() == "liveKey" ? p.lcdSpare : p.clip;
        if (look.on)
        {
            // A lit lamp gets a halo reaching 2.5 px beyond it at 35% strength.
            g.setColour (atAlphaFactor (lamp, 0.35f * level));
            g.fillEllipse (r.getX() - 2.5f, r.getY() - 2.5f, juce::jmax (r.getWidth() + 5.0f, 0.0f), juce::jmax (r.getHeight() + 5.0f, 0.0f));
        }
        // A dark socket 1.2 px larger than the lamp, at a tenth of its brightness; then the lamp
        // itself, full when on and at 35% brightness when off.
        g.setColour (alphaTimes (lamp.withMultipliedBrightness (0.1f), level));
        g.fillEllipse (r.getX() - 1.2f, r.getY() - 1.2f, juce::jmax (r.getWidth() + 2.4f, 0.0f), juce::jmax (r.getHeight() + 2.4f, 0.0f));
        g.setColour (alphaTimes (look.on ? lamp : lamp.withMultipliedBrightness (0.35f), level));
        g.fillEllipse (r);
        if (look.on)
        {
            // A lit lamp gets a highlight glint inset 18% of the lamp's width from its top-left.
            g.setColour (atAlphaFactor (p.highlight, 0.75f * level));
            g.fillEllipse (r.getX() + 0.18f * r.getWidth(), r.getY() + 0.18f * r.getWidth(),
                           juce::jmax (0.4f * r.getWidth(), 0.0f), juce::jmax (r.getHeight() - 0.6f * r.getWidth(), 0.0f));
        }
        return;
    }

    const float rw = juce::jmax (w - 1.0f, 0.0f), rh = juce::jmax (h - 1.0f, 0.0f);
    // The corner radius is a quarter of the height, up to 4 px: a 13 px button (rh 12) gets 3, and
    // any button 17 px or taller gets 4.
    const float corner = juce::jmin (0.25f * rh, 4.0f);
    const bool on = button.getToggleState();

    auto c = down ? backgroundColour.darker (0.15f) : (highlighted ? backgroundColour.brighter (0.06f) : backgroundColour);
    // Disabled plain buttons halve their alpha, whatever greyedAlpha says.
    if (! button.isEnabled())
        c = alphaTimes (c, 0.5f);

    // A vertical gradient from a brightened top to a darkened bottom; a toggled-on button gets
    // more lift and less fall.
    g.setGradientFill (juce::ColourGradient (c.brighter (on ? 0.25f : 0.1f), 0.0f, 0.5f,
                                             c.darker (on ? 0.1f : 0.2f), 0.0f, rh + 0.5f, false));
    g.fillRoundedRectangle (0.5f, 0.5f, rw, rh, corner);

    if (on)
    {
        // Only when on: a radial glow from the centre that fades to nothing at the top-left
        // corner.
        g.setGradientFill (juce::ColourGradient (p.highlight.withAlpha ((juce::uint8) 0x40), 0.5f * rw + 0.5f, 0.5f * rh + 0.5f,
                                                 p.highlight.withAlpha ((juce::uint8) 0), 0.5f, 0.5f, true));
        g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (rw - 3.0f, 0.0f), juce::jmax (rh - 3.0f, 0.0f), corner);
    }

    // A 1 px highlight line just inside the top edge, between the corners; it is stronger when on.
    g.setColour (p.highlight.withAlpha ((juce::uint8) (on ? 0x2E : 0x0F)));
    g.fillRect (juce::Rectangle<float> (corner + 0.5f, 1.5f, juce::jmax (rw - 2.0f * corner, 0.0f), 1.0f));

    // A button that is on is outlined in its own darkened colour; one that is off uses the palette
    // outline.
    g.setColour (on ? c.darker (0.5f) : p.outline);
    g.drawRoundedRectangle (0.5f, 0.5f, rw, rh, corner, 1.0f);
}

void PanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    const auto text = button.getButtonText().toUpperCase();

    if (palette().keyCaps)
    {
        const auto look = keyLook (button);
        // Measured only for keys that toggle, which matches the lamp placement in
        // drawButtonBackground.
        const auto layout = keyLayout (button, look.toggles);
        auto ink = look.ink;
        // Key-cap ink halves only when greyedAlpha is 0 or less; with a positive greyedAlpha it is
        // drawn at full strength here.
        if (! button.isEnabled() && palette().greyedAlpha <= 0.0f)
            ink = alphaTimes (ink, 0.5f);
        g.setFont (layout.font);
        g.setColour (ink);
        // One line, squeezed sideways down to 80% before the framework shortens it.
        g.drawFittedText (text, layout.textArea, juce::Justification::centred, 1, 0.8f);
        return;
    }

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = alphaTimes (colour, 0.5f);
    // Plain buttons use getTextButtonFont and the same text inset as the key caps' default layout.
    g.setFont (getTextButtonFont (button, h));
    g.setColour (colour);
    g.drawFittedText (text, { 4, 1, juce::jmax (w - 8, 0), juce::jmax (h - 2, 0) }, juce::Justification::centred, 1, 0.8f);
}

void PanelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto& p = palette();
    const float w = (float) label.getWidth(), h = (float) label.getHeight();
    auto* parent = label.getParentComponent();
    // The label's parent decides the drawing (a slider's value box, a combo box's text, or any
    // other label), and the display-window flag decides within each case.
    const bool inSlider = dynamic_cast<juce::Slider*> (parent) != nullptr;
    const bool inComboBox = dynamic_cast<juce::ComboBox*> (parent) != nullptr;
    const bool editing = label.isBeingEdited();

    if (p.lcdWindows && inSlider)
    {
        // The whole value box is a lit window. While it is being edited only the window is drawn,
        // and the text is left to the editor.
        drawLcd (g, { 0.0f, 0.0f, w, h }, false);
        if (! editing)
            drawLcdText (g, label.getText(), { 3.0f, -1.0f, juce::jmax (w - 6.0f, 0.0f), juce::jmax (h, 0.0f) },
                         label.getFont(), label.getJustificationType(), label.getMinimumHorizontalScale(),
                         disabledShare (label, 0.4f), false);
        return;
    }

    if (p.lcdWindows && inComboBox)
    {
        // The combo box already drew its window, so only the text goes on, inside the label's
        // border.
        if (! editing)
            drawLcdText (g, label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat(),
                         label.getFont(), label.getJustificationType(), label.getMinimumHorizontalScale(),
                         disabledShare (label, 0.4f), false);
        return;
    }

    if (inSlider)
    {
        // Without display windows a value box is a rounded well in the label's background colour,
        // with a 1 px shadow line along its top.
        g.setColour (label.findColour (juce::Label::backgroundColourId));
        g.fillRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 2.5f);
        g.setColour (p.shadow.withAlpha ((juce::uint8) 0x40));
        g.fillRect (juce::Rectangle<float> (2.5f, 0.5f, juce::jmax (juce::jmax (w - 1.0f, 0.0f) - 4.0f, 0.0f), 1.0f));
        if (! editing)
        {
            auto colour = label.findColour (juce::Label::textColourId);
            if (! label.isEnabled())
                colour = alphaTimes (colour, 0.4f);
            g.setColour (colour);
            g.setFont (label.getFont());
            g.drawFittedText (label.getText(), { 3, 0, juce::jmax (label.getWidth() - 6, 0), juce::jmax (label.getHeight(), 0) },
                              label.getJustificationType(), 1, label.getMinimumHorizontalScale());
        }
        return;
    }

    // With a positive greyedAlpha, other disabled labels draw their own text at disabledShare's
    // strength instead of the framework's dimming. The line count is how many font heights fit the
    // area, at least 1.
    if (! label.isEnabled() && ! editing && p.greyedAlpha > 0.0f)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
        const auto font = getLabelFont (label);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        g.setColour (alphaTimes (label.findColour (juce::Label::textColourId), disabledShare (label, 1.0f)));
        g.setFont (font);
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        return;
    }

    // Every remaining case gets the V2 label drawing.
    juce::LookAndFeel_V2::drawLabel (g, label);
}

void PanelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    const bool narrow = w < 60;
    // Boxes under 60 px sit flush left and leave 12 px for the chevron; wider ones start 2 px in
    // and leave 16 px.
    label.setBounds (narrow ? juce::Rectangle<int> (0, 1, w - 12, h - 2) : juce::Rectangle<int> (2, 1, w - 16, h - 2));
    const auto font = getComboBoxFont (box);
    // The font and border are set only when they differ from what the label already has.
    if (label.getFont() != font)
        label.setFont (font);
    label.setMinimumHorizontalScale (narrow ? 0.7f : 0.75f);
    const auto border = narrow ? juce::BorderSize<int> (1, 3, 1, 1) : juce::BorderSize<int> (1, 5, 1, 5);
    if (label.getBorderSize() != border)
        label.setBorderSize (border);
}

void PanelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto& p = palette();
    const float w = (float) width, h = (float) height;
    const bool narrow = width < 60;

    // Display windows get the window and an ink chevron at the disabled share (fallback 0.3); the
    // label draws the text.
    if (p.lcdWindows)
    {
        drawLcd (g, { 0.0f, 0.0f, w, h }, false);
        g.setColour (atAlphaFactor (p.lcdInk, disabledShare (box, 0.3f)));
        strokeChevron (g, narrow ? w - 7.0f : w - 9.0f, h, 1.6f);
        return;
    }

    const float rw = juce::jmax (w - 1.0f, 0.0f), rh = juce::jmax (h - 1.0f, 0.0f);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.5f, 0.5f, rw, rh, 3.0f);
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x40));
    g.fillRect (juce::Rectangle<float> (3.5f, 0.5f, juce::jmax (rw - 6.0f, 0.0f), 1.0f));
    // The outline is at full strength when the box or a child of it has keyboard focus, 70%
    // otherwise.
    g.setColour (alphaTimes (box.findColour (juce::ComboBox::outlineColourId), box.hasKeyboardFocus (true) ? 1.0f : 0.7f));
    g.drawRoundedRectangle (0.5f, 0.5f, rw, rh, 3.0f, 1.0f);
    // 0.9 × (0.25/0.9) puts a disabled arrow at exactly 0.25 when greyedAlpha is unset. With
    // greyedAlpha set it is 0.9×greyedAlpha, or 0.9 if the box is already translucent.
    g.setColour (atAlphaFactor (box.findColour (juce::ComboBox::arrowColourId), 0.9f * disabledShare (box, 0.25f / 0.9f)));
    strokeChevron (g, narrow ? w - 6.5f : w - 8.5f, h, 1.5f);
}

void PanelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void PanelLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    const auto& p = palette();
    juce::Colour colour;
    // Display-window menus need both lcdWindows and lcdMenus. Otherwise the header colour id is
    // used once familyMenuHeadingsEverywhere is set; failing both, the heading is the framework's
    // own.
    if (p.lcdWindows && p.lcdMenus)
        colour = p.traceDim;
    else if (familyMenuHeadingsEverywhere())
        colour = findColour (juce::PopupMenu::headerTextColourId);
    else
    {
        juce::LookAndFeel_V2::drawPopupMenuSectionHeader (g, area, name);
        return;
    }

    g.setColour (colour);
    g.setFont (fonts::engraved (13.0f, true));
    // Upper-cased and indented 10 px, leaving 2 px at the bottom for the rule.
    g.drawFittedText (name.toUpperCase(),
                      { area.getX() + 10, area.getY(), juce::jmax (area.getWidth() - 10, 0), juce::jmax (area.getHeight() - 2, 0) },
                      juce::Justification::centredLeft, 1);
    // A 1 px rule along the bottom (0 px for an area of zero height), 18 px shorter than the area,
    // at 0x73 (about 45%) alpha.
    const int ruleHeight = juce::jmin (area.getHeight(), 1);
    g.setColour (colour.withAlpha ((juce::uint8) 0x73));
    g.fillRect (area.getX() + 10, area.getBottom() - ruleHeight, juce::jmax (area.getWidth() - 18, 0), ruleHeight);
}

juce::Rectangle<int> PanelLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> pos,
                                                         juce::Rectangle<int> area)
{
    // The tip is measured wrapped at 320 px and padded by 9 px at each side and 6 px at top and
    // bottom.
    const auto layout = tooltipLayout (tipText, juce::Colours::black, 320.0f);
    const int tw = (int) std::ceil (layout.getWidth());
    const int th = (int) std::ceil (layout.getHeight());
    const int w = tw + 18, h = th + 12;

    // The tip goes right of and below the pointer when the pointer is in the area's left or top
    // half, otherwise left and above; then it is clamped inside. For example, area 0–1000, pos.x
    // 800 and tw 200 give x = 800−200−30 = 570.
    int x = pos.x <= area.getX() + area.getWidth() / 2 ? pos.x + 24 : pos.x - tw - 30;
    int y = pos.y <= area.getY() + area.getHeight() / 2 ? pos.y + 6 : pos.y - th - 18;
    x = juce::jlimit (area.getX(), area.getX() + juce::jmax (area.getWidth() - w, 0), x);
    y = juce::jlimit (area.getY(), area.getY() + juce::jmax (area.getHeight() - h, 0), y);
    // The size shrinks to the area when the padded tip is larger than it.
    return { x, y, juce::jmin (w, area.getWidth()), juce::jmin (h, area.getHeight()) };
}

void PanelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float w = (float) width, h = (float) height;
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);
    // Wraps at the box width less the same 18 px of padding getTooltipBounds added.
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId), w - 18.0f)
        .draw (g, { 9.0f, 6.0f, juce::jmax (w - 18.0f, 0.0f), juce::jmax (h - 12.0f, 0.0f) });
}

void PanelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Text editors follow lcdEditors, a flag of their own, not lcdWindows; with it they get the
    // window and no outline.
    if (palette().lcdEditors)
        drawLcd (g, { 0.0f, 0.0f, (float) width, (float) height }, false);
    else
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
}

void PanelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! palette().lcdEditors)
        juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
}

void PanelLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                      bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    const auto& p = palette();
    if (! p.lcdEditors)
    {
        juce::LookAndFeel_V4::drawScrollbar (g, bar, x, y, width, height, isVertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
        return;
    }

    // With lcdEditors only the thumb is drawn: an ink bar inset 2 px across and 1 px along, with
    // no track, brighter on hover or drag.
    g.setColour (isMouseOver || isMouseDown ? p.lcdInk : p.traceDim);
    if (isVertical)
        g.fillRect (x + 2, thumbStart + 1, juce::jmax (width - 4, 0), juce::jmax (thumbSize - 2, 0));
    else
        g.fillRect (thumbStart + 1, y + 2, juce::jmax (thumbSize - 2, 0), juce::jmax (height - 4, 0));
}

void PanelLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto& p = palette();
    const float a = isMouseOver || isMouseDragging ? 1.0f : 0.8f;
    const float fw = (float) w, fh = (float) h;
    for (float t : { 0.2f, 0.5f, 0.8f })
    {
        g.setColour (atAlphaFactor (p.highlight, 0.34f * a));
        g.drawLine (fw * t + 1.0f, fh - 0.5f, fw - 0.5f, fh * t + 1.0f, 1.2f);
        g.setColour (atAlphaFactor (p.shadow, 0.72f * a));
        g.drawLine (fw * t, fh - 1.5f, fw - 1.5f, fh * t, 1.6f);
    }
}
} // namespace ui

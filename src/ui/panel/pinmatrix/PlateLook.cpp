/*
 * Draws the plate look: the static plate cached as an image, and the live pins, plugs and
 * crosshair painted over it. paint works out the device pixel scale and the editor's fractional
 * pixel offset, hashes these with the layout and everything the model shows into a key, and calls
 * render only when that key moves. The module-level helpers draw the sockets, pins and plugs as
 * stacked ellipses, arcs and gradients scaled from the cell size. The help card is built from
 * hints: the first hint is split into general items, and later ones into per-page sentences.
 * enamelOf supplies the darkened row and column colours for dots, pins and crosshairs.
 */
#include "ui/panel/pinmatrix/PinMatrix.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/UserSettings.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

/*  The pin matrix's plate look: a brushed patch-bay plate with engraved
    lines, countersunk sockets, screw plugs in blanked cells and
    enamel-capped pins, with the help card printed beside or under the grid.

    The static layer is rendered once into an image at the device's pixel
    scale and at the editor's sub-pixel position, so drawing it back is a
    plain copy; it is rendered again only when its key (everything it shows)
    changes. Pins, the crosshair and the status line are drawn live on top. */

namespace ui
{
namespace plate
{
// These fixed plate colours do not come from palette(). The palette supplies only text,
// background, brass and the dimmed alpha here.
const juce::Colour surface { 0xFFC6C9CD };
const juce::Colour surfaceShade { 0xFFB3B6BB };
const juce::Colour bezel { 0xFF060607 };
const juce::Colour cut { 0xC0202226 };
const juce::Colour cutLight { 0xA0FFFFFF };
const juce::Colour ring { 0xFF1B1C1F };
const juce::Colour ringNegative { 0xFFA81808 };
const juce::Colour ringNegativeEdge { 0xFFF4F1EA };
const juce::Colour plug { 0xFFAEB1B6 };
const juce::Colour collarLight { 0xFF53565C };
const juce::Colour collarDark { 0xFF050506 };
const juce::Colour seatLight { 0xFF2A2B2E };
const juce::Colour collarLightNegative { 0xFFB5281C };
const juce::Colour collarDarkNegative { 0xFF3A0705 };
} // namespace plate

namespace
{
// Gradient endpoints placed at diagonal × r from the centre lie on the circle of radius r at 45
// degrees, so the shading runs from upper left to lower right.
constexpr float diagonal = 0.7071f;

// The socket radius is 17% of the smaller cell side, kept between 2.5 and 5. A 20 × 20 cell gives
// 3.4; a 44 × 40 cell gives 6.8, clamped to 5.
float holeRadius (float w, float h) { return juce::jlimit (2.5f, 5.0f, 0.17f * juce::jmin (w, h)); }
// The pin radius is 36% of the smaller side, kept between 5 and 13. A 20 × 20 cell gives 7.2; a 40
// px side gives 14.4, clamped to 13.
float pinRadius (float w, float h) { return juce::jlimit (5.0f, 13.0f, 0.36f * juce::jmin (w, h)); }

juce::Rectangle<float> disc (juce::Point<float> c, float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (c); }

// A straight two-stop gradient from a to b, used to fill the given ellipse.
void fillDiagonal (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour from, juce::Point<float> a, juce::Colour to,
                   juce::Point<float> b)
{
    g.setGradientFill (juce::ColourGradient (from, a, to, b, false));
    g.fillEllipse (area);
}

// Angles are in radians, measured clockwise from twelve o'clock as JUCE's addCentredArc defines
// them. The round caps soften the arc's ends.
void strokeRoundArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Draws in layers: three stacked, offset shadow ellipses, the collar, the enamel cap with a
// highlight, then the depth ring. a scales every layer's alpha. When lit, the shadow falls farther
// away, as if the pin were lifted: with r = 10 it is offset (8.5, 10.6) instead of (5, 6.25).
void drawPlatePin (juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour, float amount, bool negative, float a,
                   bool lit)
{
    const float o = r * (lit ? 0.85f : 0.5f);
    const juce::Point<float> shadow { c.x + o, c.y + 1.25f * o };
    g.setColour (juce::Colours::black.withAlpha (0.17f * a));
    g.fillEllipse (juce::Rectangle<float> (2.6f * r, 2.34f * r).withCentre (shadow));
    g.setColour (juce::Colours::black.withAlpha (0.27f * a));
    g.fillEllipse (juce::Rectangle<float> (2.24f * r, 2.016f * r).withCentre (shadow));
    g.setColour (juce::Colours::black.withAlpha ((lit ? 0.34f : 0.51f) * a));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 1.8f * r).withCentre (shadow));

    const auto collar = disc (c, 2.0f * r);
    fillDiagonal (g, collar, (negative ? plate::collarLightNegative : plate::collarLight).withMultipliedAlpha (a),
                  c - juce::Point<float> (diagonal * r, diagonal * r),
                  (negative ? plate::collarDarkNegative : plate::collarDark).withMultipliedAlpha (a),
                  c + juce::Point<float> (diagonal * r, diagonal * r));
    g.setColour (juce::Colours::black.withAlpha (0.55f * a));
    g.drawEllipse (collar.reduced (0.25f), 0.5f);

    // The cap has radius 0.76 r. Its gradient is radial (the final true), bright near the upper
    // left and dark at the lower right, with the plain colour at 42%.
    const float R = 0.76f * r;
    juce::ColourGradient cap (colour.brighter (0.9f).withMultipliedAlpha (a), c.x - 0.38f * R, c.y - 0.42f * R,
                              colour.darker (0.72f).withMultipliedAlpha (a), c.x + 0.95f * R, c.y + 0.95f * R, true);
    cap.addColour (0.42, colour.withMultipliedAlpha (a));
    g.setGradientFill (cap);
    g.fillEllipse (disc (c, 2.0f * R));
    g.setColour (juce::Colours::black.withAlpha (0.45f * a));
    g.drawEllipse (disc (c, 2.0f * R).reduced (0.2f), 0.5f);

    g.setColour (juce::Colours::white.withAlpha (0.85f * a));
    g.fillEllipse (juce::Rectangle<float> (0.62f * R, 0.4f * R).withCentre ({ c.x - 0.34f * R, c.y - 0.44f * R }));
    g.setColour (juce::Colours::white.withAlpha (0.22f * a));
    strokeRoundArc (g, c, 0.78f * R, 1.7f, 2.9f, juce::jmax (0.1f * r, 0.5f));

    // The ring is drawn only for a positive amount. A faint full circle at 20% alpha is the track,
    // and the arc covers amount × a full turn: 0.5 sweeps half a turn, clockwise for a positive
    // value and anticlockwise for a negative one. A negative pin also gets a pale outer edge.
    if (amount > 0.0f)
    {
        const auto ringColour = negative ? plate::ringNegative : plate::ring;
        if (negative)
        {
            g.setColour (plate::ringNegativeEdge.withMultipliedAlpha (a));
            g.drawEllipse (disc (c, 2.0f * (r + 0.75f)), 0.8f);
        }
        g.setColour (ringColour.withMultipliedAlpha (0.2f * a));
        g.drawEllipse (disc (c, 2.0f * (r + 2.2f)), 1.0f);
        g.setColour (ringColour.withMultipliedAlpha (a));
        strokeRoundArc (g, c, r + 2.2f, 0.0f, amount * juce::MathConstants<float>::twoPi * (negative ? -1.0f : 1.0f), 2.2f);
    }
}

// Draws a switch plug: the same three-layer shadow at a fixed offset, a wider dark seat, a shaded
// body in the given colour, a central ring and a highlight arc.
void drawPlatePlug (juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour, float a)
{
    const juce::Point<float> shadow { c.x + 0.5f * r, c.y + 0.62f * r };
    g.setColour (juce::Colours::black.withAlpha (0.17f * a));
    g.fillEllipse (juce::Rectangle<float> (2.6f * r, 2.34f * r).withCentre (shadow));
    g.setColour (juce::Colours::black.withAlpha (0.27f * a));
    g.fillEllipse (juce::Rectangle<float> (2.24f * r, 2.016f * r).withCentre (shadow));
    g.setColour (juce::Colours::black.withAlpha (0.51f * a));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 1.8f * r).withCentre (shadow));

    const auto collar = disc (c, 2.32f * r);
    fillDiagonal (g, collar, plate::seatLight.withMultipliedAlpha (a), c - juce::Point<float> (diagonal * r, diagonal * r),
                  plate::collarDark.withMultipliedAlpha (a), c + juce::Point<float> (diagonal * r, diagonal * r));
    g.setColour (juce::Colours::black.withAlpha (0.6f * a));
    g.drawEllipse (collar.reduced (0.25f), 0.5f);

    const auto body = disc (c, 1.6f * r);
    fillDiagonal (g, body, colour.brighter (0.55f).withMultipliedAlpha (a), c - juce::Point<float> (0.5657f * r, 0.5657f * r),
                  colour.darker (0.35f).withMultipliedAlpha (a), c + juce::Point<float> (0.5657f * r, 0.5657f * r));
    g.setColour (colour.darker (0.75f).withMultipliedAlpha (0.8f * a));
    g.drawEllipse (body.reduced (0.3f), 0.7f);
    g.drawEllipse (disc (c, 0.832f * r), juce::jmax (0.09f * r, 0.7f));

    g.setColour (juce::Colours::white.withAlpha (0.55f * a));
    strokeRoundArc (g, c, 0.64f * r, -2.2f, -0.6f, juce::jmax (0.1f * r, 0.6f));
}

/** FNV-1a over the cache key's inputs, in the order they are added. */
struct KeyHash
{
    std::uint64_t value = 14695981039346656037ull;

    void bytes (const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    void add (std::int64_t x) { bytes (&x, sizeof (x)); }
    // The terminating zero byte is hashed too, so "ab" then "c" and "a" then "bc" give different
    // keys.
    void add (const juce::String& text) { bytes (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }
};

// Floats are scaled before rounding, so the key changes only for moves larger than the chosen
// step. For example, rowY 10.03 × 16 = 160.48 rounds to 160, the same as 10.0.
std::int64_t rounded (double x) { return (std::int64_t) std::llround (x); }

// One help-card item: trimmed, without one final period, capitalised.
juce::String helpItem (juce::String item)
{
    item = item.trim();
    if (item.endsWithChar ('.'))
        item = item.dropLastCharacters (1);
    if (item.isNotEmpty())
        item = item.substring (0, 1).toUpperCase() + item.substring (1);
    return item;
}

// Splits at each ". ", keeping the period for helpItem to drop. "Click a hole. Drag up." gives
// "Click a hole" and "Drag up". An empty hint gives one empty item.
juce::StringArray pageItems (const juce::String& hint)
{
    juce::StringArray items;
    int start = 0;
    for (;;)
    {
        const int at = hint.indexOf (start, ". ");
        if (at < 0)
        {
            items.add (helpItem (hint.substring (start)));
            return items;
        }
        items.add (helpItem (hint.substring (start, at + 1)));
        start = at + 2;
    }
}

// Splits at each occurrence of the separator string. Text with no separator becomes a single item,
// and adjacent separators give empty items.
juce::StringArray generalItems (const juce::String& hint)
{
    const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    juce::StringArray items;
    int start = 0;
    for (int at; (at = hint.indexOf (start, separator)) >= 0; start = at + separator.length())
        items.add (helpItem (hint.substring (start, at)));
    items.add (helpItem (hint.substring (start)));
    return items;
}

// The layout width is at least 1, so a very narrow card still gets a valid layout.
juce::TextLayout wrapped (const juce::String& text, float width)
{
    juce::AttributedString s;
    s.setText (text);
    s.setFont (fonts::legend (14.0f, false));
    s.setColour (palette().text);
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, juce::jmax (1.0f, width));
    return layout;
}
} // namespace

//==============================================================================
juce::Colour PinMatrix::enamelOf (juce::Colour colour)
{
    // The cache is a static map keyed by the full ARGB value, including alpha, and it is never
    // cleared.
    static std::unordered_map<juce::uint32, juce::Colour> known;
    const auto found = known.find (colour.getARGB());
    if (found != known.end())
        return found->second;

    // Saturation is raised by 0.5 and kept in 0.78 to 1: 0.2 becomes 0.78, and 0.4 becomes 0.9.
    const float hue = colour.getHue();
    const float saturation = juce::jlimit (0.78f, 1.0f, colour.getSaturation() + 0.5f);
    // A bisection on brightness over 24 steps. low begins at black, whose luminance is 0, and only
    // ever moves to values that stay under the threshold. It therefore ends as the brightest value
    // found under 0.118, to within 2^-24.
    float low = 0.0f, high = 1.0f;
    for (int step = 0; step < 24; ++step)
    {
        const float mid = 0.5f * (low + high);
        if (ui::relativeLuminance (juce::Colour::fromHSV (hue, saturation, mid, 1.0f)) < 0.118)
            low = mid;
        else
            high = mid;
    }
    // The enamel keeps the input's alpha, not the opaque alpha used during the search.
    const auto enamel = juce::Colour::fromHSV (hue, saturation, low, colour.getFloatAlpha());
    known.emplace (colour.getARGB(), enamel);
    return enamel;
}

//==============================================================================
/*  The plate keeps its static layer (the brushed face, the engraving, the
    sockets, the labels and the help card) as an image and draws it back
    while its key is unchanged. */
class PinMatrix::PlateLook : public PinMatrix::Look
{
public:
    explicit PlateLook (PinMatrix& matrix) : m (matrix) {}

    void paint (juce::Graphics&) override;

    juce::Rectangle<int> cellArea (int row, int column) const override
    {
        // The box is a square of side (2.3 × pin radius + 3) × 2 around the cell centre, rounded
        // outward to whole pixels. It is sized to take in the pin's offset shadow and its depth
        // ring. For a pin radius of 7.2 the side is 39.12.
        const float side = (pinRadius (m.cellWidth, m.cellHeight) * 2.3f + 3.0f) * 2.0f;
        const auto c = m.cellCentre (row, column);
        const int left = (int) std::floor (c.x - side * 0.5f), top = (int) std::floor (c.y - side * 0.5f);
        const int right = (int) std::ceil (c.x + side * 0.5f), bottom = (int) std::ceil (c.y + side * 0.5f);
        return { left, top, right - left, bottom - top };
    }

    // Pins, rings and shadows reach past their cell bands, so the crosshair repaint must include
    // cellArea too.
    bool cellsOverhang() const override { return true; }
    bool printsHelpCard() const override { return true; }

    // The dot uses the enamel of the row colour and looks the same whether the row is active or
    // not.
    void paintRowDot (juce::Graphics& g, float centreY, juce::Colour colour, bool) const override
    {
        const auto dot = juce::Rectangle<float> (m.labelLeft + 4.2f, centreY - 4.8f, 9.6f, 9.6f);
        g.setColour (enamelOf (colour));
        g.fillEllipse (dot);
        g.setColour (palette().text.withAlpha (0.8f));
        g.drawEllipse (dot, 0.9f);
    }

private:
    std::uint64_t keyOf (float scale, float fx, float fy) const;
    void render (float scale, float fx, float fy);
    void paintHelpCard (juce::Graphics&);

    PinMatrix& m;
    juce::Image image;
    std::uint64_t imageKey = 0;
};

std::unique_ptr<PinMatrix::Look> PinMatrix::makePlateLook (PinMatrix& matrix) { return std::make_unique<PlateLook> (matrix); }

// The key hashes everything the static image shows, in a fixed order: size, pixel scale,
// fractional offset, label geometry, appearance key, help state, hints, row and column names,
// colours and positions, and a code for each cell. Hole values are left out, because pins are
// drawn live.
std::uint64_t PinMatrix::PlateLook::keyOf (float scale, float fx, float fy) const
{
    KeyHash h;
    h.add ((std::int64_t) m.getWidth());
    h.add ((std::int64_t) m.getHeight());
    h.add (rounded (scale * 4096.0));
    // The x offset is multiplied by 1024 before adding y. y × 256 is at most 256, so the two parts
    // cannot overlap.
    h.add (rounded (fx * 256.0) * 1024 + rounded (fy * 256.0));
    h.add (rounded (m.labelLeft * 16.0) + rounded (m.labelWidth * 16.0) * 65536);
    h.add ((std::int64_t) m.model->getAppearanceKey());
    h.add ((std::int64_t) (helpIsShown ? 1 : 0));
    h.add (m.hints.joinIntoString ("\n"));
    for (int r = 0; r < (int) m.rowY.size(); ++r)
    {
        h.add (m.model->getRowName (r));
        h.add ((std::int64_t) m.model->getRowColour (r).getARGB());
        h.add (rounded (m.rowY[(size_t) r] * 16.0));
    }
    for (int c = 0; c < (int) m.columnX.size(); ++c)
    {
        h.add (m.model->getColumnName (c));
        h.add (m.model->getColumnGroup (c));
        h.add ((std::int64_t) m.model->getColumnGroupColour (c).getARGB());
        h.add (rounded (m.columnX[(size_t) c] * 16.0));
    }
    for (int r = 0; r < (int) m.rowY.size(); ++r)
        for (int c = 0; c < (int) m.columnX.size(); ++c)
            h.add ((std::int64_t) ((m.model->hasHole (r, c) ? 1 : 0) + 2 * (m.model->isDimmed (r, c) ? 1 : 0)
                                   + 4 * m.model->getSwitch (r, c)));
    return h.value;
}

void PinMatrix::PlateLook::paint (juce::Graphics& g)
{
    const auto active = m.activeCell();
    const bool haveActive = m.cellInRange (active);

    // The fraction of a device pixel at which the editor's origin sits is found by mapping (0,0)
    // and (1,0) into the top-level component. Their distance gives the editor's own scaling, which
    // converts the origin to device pixels; the fractional part is kept. For example, 101.375
    // gives 0.375. Values within 0.01 of a whole pixel snap to 0, so nearly aligned positions
    // share one key.
    float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    float fx = 0.0f, fy = 0.0f;
    if (auto* top = m.getTopLevelComponent())
    {
        const auto origin = top->getLocalPoint (&m, juce::Point<float> (0.0f, 0.0f));
        const auto unit = top->getLocalPoint (&m, juce::Point<float> (1.0f, 0.0f));
        const float distance = origin.getDistanceFrom (unit);
        const float pixels = distance > 0.0f ? scale / distance : scale;
        fx = origin.x * pixels - std::floor (origin.x * pixels);
        fy = origin.y * pixels - std::floor (origin.y * pixels);
        if (fx < 0.01f || fx > 0.99f)
            fx = 0.0f;
        if (fy < 0.01f || fy > 0.99f)
            fy = 0.0f;
    }

    const auto key = keyOf (scale, fx, fy);
    // The image is rendered again when it does not exist yet or when anything in the key has
    // moved.
    if (! image.isValid() || key != imageKey)
    {
        imageKey = key;
        render (scale, fx, fy);
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        // The active row's label is clipped out of the cached image, since the live pass below
        // draws that label highlighted.
        if (haveActive)
            g.excludeClipRegion (juce::Rectangle<float> (m.labelLeft, m.rowY[(size_t) active.row], m.labelWidth - m.labelLeft - 4.0f,
                                                         m.cellHeight)
                                     .getSmallestIntegerContainer());
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // render scaled by s and then shifted by f, so undoing the shift and dividing by s puts
        // each image pixel back on a device pixel. Low resampling quality is enough because the
        // mapping is one to one.
        g.drawImageTransformed (image, juce::AffineTransform::translation (-fx, -fy).scaled (1.0f / scale));
    }

    const int rows = (int) m.rowY.size(), columns = (int) m.columnX.size();
    const float firstX = m.cellCentre (0, 0).x, lastX = m.cellCentre (0, columns - 1).x;
    const float firstY = m.cellCentre (0, 0).y, lastY = m.cellCentre (rows - 1, 0).y;
    // The crosshair is 2 px wide. It runs from the first cell centre to the last, through the
    // active cell, in the enamel colours of that cell's row and column group.
    if (haveActive)
    {
        m.paintHeaders (g, Lit::activeOnly);
        m.paintRowLabels (g, Lit::activeOnly);
        const auto centre = m.cellCentre (active.row, active.column);
        g.setColour (enamelOf (m.model->getRowColour (active.row)));
        g.fillRect (juce::Rectangle<float> (firstX, centre.y - 1.0f, lastX - firstX, 2.0f));
        g.setColour (enamelOf (m.model->getColumnGroupColour (active.column)));
        g.fillRect (juce::Rectangle<float> (centre.x - 1.0f, firstY, 2.0f, lastY - firstY));
    }

    const float p = pinRadius (m.cellWidth, m.cellHeight);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            // Cells whose drawing area misses the clip are skipped, so a one-cell repaint draws
            // only the pins that overlap it.
            if (! g.clipRegionIntersects (cellArea (r, c)))
                continue;
            const Cell cell { r, c };
            const auto centre = m.cellCentre (r, c);
            if (m.model->hasHole (r, c))
            {
                const float v = m.model->getHoleValue (r, c);
                const auto enamel = enamelOf (m.model->getRowColour (r));
                // An empty hole shows a half-alpha ghost pin with no ring, and only while it is
                // hovered with no press in progress.
                if (v == 0.0f)
                {
                    if (cell == m.hovered && ! m.pressed.isComplete())
                        drawPlatePin (g, centre, p, enamel, 0.0f, false, 0.5f, false);
                }
                else
                {
                    // The pressed pin is drawn lit, and dimmed holes are drawn at the palette's
                    // dimmed alpha. The ring's amount comes from amountOf.
                    drawPlatePin (g, centre, p, enamel, m.amountOf (r, c, v), v < 0.0f,
                                  m.model->isDimmed (r, c) ? palette().dimmedAlpha : 1.0f, cell == m.pressed);
                }
                continue;
            }
            // Blanked cells show a live brass plug only for switch state 2, or a half-alpha one
            // for state 1 under the hover. The sockets of states 1 to 3 come from the static
            // image.
            const int sw = m.model->getSwitch (r, c);
            if (sw == 2)
                drawPlatePlug (g, centre, p, palette().brass, 1.0f);
            else if (sw == 1 && cell == m.hovered)
                drawPlatePlug (g, centre, p, palette().brass, 0.5f);
        }
    }

    m.paintStatus (g);
}

void PinMatrix::PlateLook::render (float s, float fx, float fy)
{
    // The count goes up on every render, so tests can check that an unchanged key causes no
    // render.
    ++m.plateRenders;
    // The image size covers the editor in device pixels plus the fractional offset, with one extra
    // pixel. It is created cleared, so areas outside the plate stay transparent.
    image = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) m.getWidth() * s + fx) + 1,
                              (int) std::ceil ((float) m.getHeight() * s + fy) + 1, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // A point p lands at p × s + f, the mapping that paint reverses when it draws the image back.
    g.addTransform (juce::AffineTransform::scale (s).translated (fx, fy));

    g.setColour (plate::bezel);
    g.fillRoundedRectangle (m.gridArea, 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 56));
    g.drawRoundedRectangle (m.gridArea.reduced (0.5f), 4.0f, 1.0f);

    // The brushed face sits 4 px inside the dark bezel.
    const auto face = m.gridArea.reduced (4.0f);
    g.setGradientFill (juce::ColourGradient (plate::surface, face.getTopLeft(), plate::surfaceShade, face.getBottomRight(), false));
    g.fillRect (face);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (face.getSmallestIntegerContainer());
        // A fixed seed: the brushing is the same on every render.
        juce::Random random (23770);
        // There is one hairline per 30 square units of face: a 600 × 300 face gets 6000 faint
        // white or black strokes of random length.
        const int hairlines = (int) (face.getWidth() * face.getHeight() / 30.0f);
        for (int i = 0; i < hairlines; ++i)
        {
            const auto colour = random.nextBool() ? juce::Colours::white : juce::Colours::black;
            const float alpha = 0.035f + 0.03f * random.nextFloat();
            const float x = face.getX() + random.nextFloat() * face.getWidth();
            const float y = face.getY() + random.nextFloat() * face.getHeight();
            const float length = 14.0f + 60.0f * random.nextFloat();
            g.setColour (colour.withAlpha (alpha));
            g.fillRect (juce::Rectangle<float> (x, y, length, 0.45f));
        }

        // The top and left 7 px of the face are darkened, and the bottom and right 3 px are
        // lightened, so the face looks set into the bezel.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 76), face.getX(), face.getY(),
                                                 juce::Colours::transparentBlack, face.getX(), face.getY() + 7.0f, false));
        g.fillRect (face.withHeight (7.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 66), face.getX(), face.getY(),
                                                 juce::Colours::transparentBlack, face.getX() + 7.0f, face.getY(), false));
        g.fillRect (face.withWidth (7.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentWhite, face.getX(), face.getBottom() - 3.0f,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 89), face.getX(), face.getBottom(),
                                                 false));
        g.fillRect (face.withTop (face.getBottom() - 3.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentWhite, face.getRight() - 3.0f, face.getY(),
                                                 juce::Colours::white.withAlpha ((juce::uint8) 71), face.getRight(), face.getY(),
                                                 false));
        g.fillRect (face.withLeft (face.getRight() - 3.0f));
    }

    // All labels are drawn plain here; the highlighted ones are added live in paint.
    m.paintHeaders (g, Lit::plain);
    m.paintRowLabels (g, Lit::plain);

    const int rows = (int) m.rowY.size(), columns = (int) m.columnX.size();
    const float firstX = m.cellCentre (0, 0).x, lastX = m.cellCentre (0, columns - 1).x;
    const float firstY = m.cellCentre (0, 0).y, lastY = m.cellCentre (rows - 1, 0).y;
    // Each engraved line is a dark 0.55 px cut with a light line just below it or to its right,
    // running between the first and last cell centres.
    for (int r = 0; r < rows; ++r)
    {
        const float y = m.cellCentre (r, 0).y;
        g.setColour (plate::cut);
        g.fillRect (juce::Rectangle<float> (firstX, y - 0.275f, lastX - firstX, 0.55f));
        g.setColour (plate::cutLight);
        g.fillRect (juce::Rectangle<float> (firstX, y + 0.275f, lastX - firstX, 0.55f));
    }
    for (int c = 0; c < columns; ++c)
    {
        const float x = m.cellCentre (0, c).x;
        g.setColour (plate::cut);
        g.fillRect (juce::Rectangle<float> (x - 0.275f, firstY, 0.55f, lastY - firstY));
        g.setColour (plate::cutLight);
        g.fillRect (juce::Rectangle<float> (x + 0.275f, firstY, 0.55f, lastY - firstY));
    }

    // Blanked cells without a switch get a screw plug with a slot. Every other cell gets a socket:
    // a bevelled rim h + 1.5 in radius, a dark bore, and an inner shadow shifted to the upper
    // left.
    const float h = holeRadius (m.cellWidth, m.cellHeight);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const auto centre = m.cellCentre (r, c);
            const bool hole = m.model->hasHole (r, c);
            const int sw = hole ? 0 : m.model->getSwitch (r, c);
            if (! hole && sw == 0)
            {
                g.setColour (plate::plug);
                g.fillEllipse (disc (centre, 2.0f * h));
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 56));
                g.drawEllipse (disc (centre, 2.0f * h).reduced (0.3f), 0.7f);
                g.drawLine (centre.x - 0.55f * h, centre.y, centre.x + 0.55f * h, centre.y, 0.8f);
                continue;
            }
            // Dimmed holes and switch state 3 have their sockets faded to 42%.
            const float f = (m.model->isDimmed (r, c) || sw == 3) ? 0.42f : 1.0f;
            fillDiagonal (g, disc (centre, 2.0f * (h + 1.5f)), juce::Colours::black.withAlpha (0.42f * f),
                          centre - juce::Point<float> (diagonal * h, diagonal * h), juce::Colours::white.withAlpha (0.75f * f),
                          centre + juce::Point<float> (diagonal * h, diagonal * h));
            fillDiagonal (g, disc (centre, 2.0f * h), juce::Colour (0xFF020202).withAlpha (f),
                          centre - juce::Point<float> (0.6f * diagonal * h, 0.6f * diagonal * h),
                          juce::Colour (0xFF3A3C40).withAlpha (f), centre + juce::Point<float> (diagonal * h, diagonal * h));
            g.setColour (juce::Colours::black.withAlpha (0.85f * f));
            g.fillEllipse (disc (centre - juce::Point<float> (0.12f * h, 0.12f * h), 1.32f * h));
        }
    }

    // The help card is drawn only when help is shown and there is at least one hint.
    if (helpIsShown && ! m.hints.isEmpty())
        paintHelpCard (g);
}

void PinMatrix::PlateLook::paintHelpCard (juce::Graphics& g)
{
    const auto& p = palette();
    // The space is the width to the right of the grid, minus a 36 px margin.
    const float space = (float) m.getWidth() - m.gridArea.getRight() - 36.0f;

    // Under 250 px, the card goes below the status line instead, with one 15 px line per hint
    // shrunk to fit. Its title block is added only when the status line is at least 420 px wide.
    if (space < 250.0f)
    {
        const auto card = juce::Rectangle<float> (m.statusArea.getX(), m.statusArea.getY() + 28.0f, m.statusArea.getWidth(),
                                                  15.0f * (float) m.hints.size() + 2.0f);
        g.setColour (p.text);
        g.drawRect (card, 1.0f);
        auto rest = card;
        if (m.statusArea.getWidth() >= 420.0f)
        {
            const auto title = rest.removeFromLeft (116.0f);
            g.setColour (p.text);
            g.fillRect (title);
            g.setColour (p.background);
            g.setFont (fonts::engraved (13.0f, true));
            g.drawText ("USING THE MATRIX", title, juce::Justification::centred, false);
        }
        const float inset = rest.getWidth() >= 300.0f ? 8.0f : 5.0f;
        g.setColour (p.text);
        g.setFont (fonts::legend (14.0f, false));
        for (int i = 0; i < m.hints.size(); ++i)
            g.drawFittedText (m.hints[i],
                              juce::Rectangle<float> (rest.getX() + inset, rest.getY() + 1.0f + 15.0f * (float) i,
                                                      rest.getWidth() - 2.0f * inset, 15.0f)
                                  .toNearestInt(),
                              juce::Justification::centredLeft, 1, 0.75f);
        return;
    }

    // Beside the grid, the card starts 44 px to the right and is at most 340 px wide, with 10 px
    // of text inset on each side.
    const float x = m.gridArea.getRight() + 44.0f, y = m.gridArea.getY(), w = juce::jmin (space, 340.0f);
    const float textWidth = w - 20.0f;

    std::vector<juce::TextLayout> general, page;
    // The first hint is split into general items, and every later hint into page sentences.
    for (const auto& item : generalItems (m.hints[0]))
        general.push_back (wrapped (item, textWidth));
    for (int i = 1; i < m.hints.size(); ++i)
        for (const auto& item : pageItems (m.hints[i]))
            page.push_back (wrapped (item, textWidth));

    // The height starts with 30 for the title bar and gap, then adds each item's height plus 1. A
    // page section adds 26 for its rule and heading, and the card gets 7 more at the bottom. For
    // example, two general items of 17 px give 30 + 18 + 18 = 66, so the card is 73 high.
    float height = 30.0f;
    for (const auto& item : general)
        height += item.getHeight() + 1.0f;
    if (! page.empty())
    {
        height += 26.0f;
        for (const auto& item : page)
            height += item.getHeight() + 1.0f;
    }
    const auto card = juce::Rectangle<float> (x, y, w, height + 7.0f);

    g.setColour (p.text);
    g.drawRect (card, 1.0f);
    g.fillRect (card.withHeight (22.0f));
    g.setColour (p.background);
    g.setFont (fonts::engraved (14.0f, true));
    g.drawText ("USING THE MATRIX", juce::Rectangle<float> (x + 10.0f, y, textWidth, 22.0f), juce::Justification::centredLeft,
                false);

    float top = y + 30.0f;
    for (const auto& item : general)
    {
        item.draw (g, { x + 10.0f, top, textWidth, item.getHeight() });
        top += item.getHeight() + 1.0f;
    }
    // With no page items, the rule and the second heading are left out.
    if (page.empty())
        return;
    g.setColour (p.text.withAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (x + 10.0f, top + 6.0f, textWidth, 1.0f));
    g.setColour (p.text);
    g.setFont (fonts::engraved (13.0f, true));
    g.drawText ("ON THIS PAGE", juce::Rectangle<float> (x + 10.0f, top + 10.0f, textWidth, 15.0f),
                juce::Justification::centredLeft, false);
    top += 26.0f;
    for (const auto& item : page)
    {
        item.draw (g, { x + 10.0f, top, textWidth, item.getHeight() });
        top += item.getHeight() + 1.0f;
    }
}
} // namespace ui

/*
 * Draws the editor's two wooden end cheeks from one process-wide texture record. setWood hands
 * over compressed bytes, the first paint after it decodes them once, and paint cuts a left and a
 * right strip, colour-graded, that it keeps until the cheek width, the height or the palette's
 * shading changes. Without a decoded image it fills both cheeks with the cabinet colour; either
 * way it then adds edge shading and four screws, all sized against a 44-pixel design cheek.
 * paintShadow draws the gradient the left cheek casts onto the panel.
 */
#include "ui/foundation/EndCheeks.h"

#include "UITextures.h"

namespace ui::EndCheeks
{
namespace
{
// The texture bytes, the decoded image, and the two cut strips with the width, height and shading
// they were cut for, so a paint can tell whether they still match.
struct Wood
{
    const void* data = nullptr;
    size_t size = 0;
    // Set after the first decode attempt, even a failed one, so bytes that do not decode are not
    // decoded again on every paint.
    bool decodeTried = false;
    juce::Image image;
    juce::Image left, right;
    // A cutWidth of 0 never matches a cheek that gets drawn, since drawing needs a width above 0,
    // so setting it to 0 forces a fresh cut.
    int cutWidth = 0, cutHeight = 0;
    bool cutShaded = false;
};

Wood& wood()
{
    // One record for the whole process, created on first use and shared by every editor.
    static Wood record;
    return record;
}

// Columns of the texture each cheek samples: the left strip from column 0, the right from this
// many columns before the texture's right edge.
constexpr int sourceStripWidth = 132;

float graded (float v, float power, float gain)
{
    return juce::jlimit (0.0f, 1.0f, std::pow (v, power) * gain);
}

// Clamps first so out-of-range values cannot wrap; 0.310 becomes round(79.05) = 79.
juce::uint8 toByte (float v)
{
    if (v <= 0.0f)
        return 0;
    if (v >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (v * 255.0f);
}

// Gradient bands 7*s wide along each edge, highlight on the left and top and shadow on the right
// and bottom, then a solid dark line at least 1 pixel wide on the side facing the panel: the right
// edge for the left cheek (x below 1), the left edge for the right cheek.
void shade (juce::Graphics& g, float x, float y, float width, float height, float s)
{
    const auto& p = palette();
    const float e = 7.0f * s, eC = juce::jmax (e, 0.0f);
    const auto hi = p.highlight, sh = p.shadow;

    g.setGradientFill (juce::ColourGradient (hi.withAlpha ((juce::uint8) 0x38), x, 0.0f, hi.withAlpha ((juce::uint8) 0), x + eC, 0.0f, false));
    g.fillRect (juce::Rectangle<float> (x, y, eC, height));

    const float xr = x + width - e;
    g.setGradientFill (juce::ColourGradient (sh.withAlpha ((juce::uint8) 0), xr, 0.0f, sh.withAlpha ((juce::uint8) 0x61), x + width, 0.0f, false));
    g.fillRect (juce::Rectangle<float> (xr, y, juce::jmax (x + width - xr, 0.0f), height));

    g.setGradientFill (juce::ColourGradient (hi.withAlpha ((juce::uint8) 0x29), 0.0f, y, hi.withAlpha ((juce::uint8) 0), 0.0f, y + eC, false));
    g.fillRect (juce::Rectangle<float> (x, y, width, eC));

    const float yb = y + height - e;
    g.setGradientFill (juce::ColourGradient (sh.withAlpha ((juce::uint8) 0), 0.0f, yb, sh.withAlpha ((juce::uint8) 0x52), 0.0f, y + height, false));
    g.fillRect (juce::Rectangle<float> (x, yb, width, juce::jmax (y + height - yb, 0.0f)));

    const float t = juce::jmax (s, 1.0f);
    g.setColour (sh.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (juce::Rectangle<float> (x < 1.0f ? x + width - t : x, y, t, height));
}
} // namespace

// The same pointer and size keep the decoded image and its strips; other bytes drop the image, so
// the next paint decodes again and, through cutWidth 0, cuts again.
void setWood (const void* data, size_t size)
{
    auto& w = wood();
    if (w.data == data && w.size == size)
        return;
    w.data = data;
    w.size = size;
    w.decodeTried = false;
    w.image = {};
    w.cutWidth = 0;
}

// Returns an empty image for an invalid texture or a non-positive size.
juce::Image cut (const juce::Image& texture, int sourceX, int width, int height, bool shaded)
{
    if (! texture.isValid() || width <= 0 || height <= 0)
        return {};

    const int sw = juce::jmin (texture.getWidth(), sourceStripWidth);
    // Source height keeps the strip's aspect: a 44 by 600 cheek from a 132-column source reads 600
    // * 132 / 44 = 1800 rows, fewer if the texture is shorter, which then stretches it vertically.
    const int sh = juce::jmin (juce::roundToInt ((double) height * sw / width), texture.getHeight());

    // Starts cleared; every pixel is then rewritten fully opaque, so the result has no
    // transparency.
    juce::Image strip (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (strip);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (texture, 0, 0, width, height, sourceX, 0, sw, sh);
    }

    juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            float r = graded (c.getFloatRed(), 1.6f, 0.94f);
            float g = graded (c.getFloatGreen(), 1.6f, 0.89f);
            float b = graded (c.getFloatBlue(), 2.0f, 0.9f);
            // Darkens each channel further, by a different amount per channel, when the palette
            // asks for shaded cheeks.
            if (shaded)
            {
                r *= 0.5f;
                g *= 0.46f;
                b *= 0.42f;
            }
            pixels.setPixelColour (x, y, juce::Colour (toByte (r), toByte (g), toByte (b), (juce::uint8) 255));
        }
    }
    return strip;
}

void drawScrew (juce::Graphics& g, float cx, float cy, float r, float a)
{
    const auto& p = palette();
    const float d = 2.0f * r;
    const float o = 0.22f * r;

    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x73));
    g.fillEllipse (cx - r - o + 0.08f * r, cy - r - o + 0.12f * r, juce::jmax (d + 2.0f * o, 0.0f), juce::jmax (d + 2.0f * o, 0.0f));

    g.setGradientFill (juce::ColourGradient (p.brass.brighter (0.35f), cx - r, cy - r, p.brass.darker (0.55f), cx + r, cy + r, false));
    g.fillEllipse (cx - r, cy - r, d, d);

    g.setColour (p.shadow.withAlpha ((juce::uint8) 0xb2));
    const float reach = 0.86f * r;
    g.drawLine (cx - reach * std::cos (a), cy - reach * std::sin (a), cx + reach * std::cos (a), cy + reach * std::sin (a),
                juce::jmax (0.3f * r, 1.0f));
}

void paint (juce::Graphics& g, int editorWidth, int editorHeight, int c)
{
    auto& w = wood();
    if (! w.decodeTried && w.data != nullptr)
    {
        // Bytes fewer than 5 are not handed to the decoder and leave an invalid image, which
        // selects the flat colour below.
        w.image = w.size >= 5 ? juce::ImageFileFormat::loadFrom (w.data, w.size) : juce::Image();
        w.decodeTried = true;
    }

    // A negative width is drawn as nothing, while xR still places the right cheek at the editor's
    // right edge.
    const int cL = juce::jmax (c, 0);
    const int xR = editorWidth - c;
    const int H = editorHeight;

    if (w.image.isValid() && cL > 0 && H > 0)
    {
        const bool shaded = palette().shadedCheeks;
        // The strips are only recut when the width, height or shading differs from the last cut,
        // since grading every pixel is costly.
        if (c != w.cutWidth || H != w.cutHeight || shaded != w.cutShaded)
        {
            w.left = cut (w.image, 0, c, H, shaded);
            w.right = cut (w.image, juce::jmax (0, w.image.getWidth() - sourceStripWidth), c, H, shaded);
            w.cutWidth = c;
            w.cutHeight = H;
            w.cutShaded = shaded;
        }
        g.drawImageAt (w.left, 0, 0);
        g.drawImageAt (w.right, xR, 0);
    }
    else
    {
        g.setColour (palette().cabinet);
        g.fillRect (0, 0, cL, H);
        g.fillRect (xR, 0, cL, H);
    }

    // A zero-wide cheek has nothing to shade or screw.
    if (cL <= 0)
        return;

    // Scale of this cheek against the 44-pixel design width: c = 33 gives s = 0.75, screws of
    // radius about 4.9 centred 16.5 pixels from the top and bottom edges.
    const float s = (float) c / 44.0f;
    shade (g, 0.0f, 0.0f, (float) cL, (float) H, s);
    shade (g, (float) xR, 0.0f, (float) cL, (float) H, s);

    const float r = 6.5f * s;
    const float leftX = (float) cL / 2.0f, rightX = (float) xR + (float) cL / 2.0f;
    drawScrew (g, leftX, 22.0f * s, r, 0.5f);
    drawScrew (g, leftX, (float) H - 22.0f * s, r, 2.2f);
    drawScrew (g, rightX, 22.0f * s, r, 1.3f);
    // The right cheek's lower screw sits 30*s higher than the left one's, and each screw gets its
    // own slot angle.
    drawScrew (g, rightX, (float) H - 22.0f * s - 30.0f * s, r, 2.9f);
}

void paintShadow (juce::Graphics& g, int editorHeight, int c)
{
    // Six pixels wide at the design cheek width, scaling with it: c = 66 gives 9; a width that
    // rounds to 0 draws nothing.
    const int sw = juce::jmax (juce::roundToInt ((float) c / 44.0f * 6.0f), 0);
    if (sw <= 0)
        return;
    const auto sh = palette().shadow;
    g.setGradientFill (juce::ColourGradient (sh.withAlpha ((juce::uint8) 0x57), (float) c, 0.0f,
                                             sh.withAlpha ((juce::uint8) 0), (float) (c + sw), 0.0f, false));
    g.fillRect (c, 0, sw, editorHeight);
}
} // namespace ui::EndCheeks

namespace ui
{
// Hands over the embedded texture each time; because setWood compares pointer and size, repeat
// calls keep the image already decoded.
void useCabinetWood()
{
    EndCheeks::setWood (UITextures::WalnutVeneer02Cheeks_jpg, (size_t) UITextures::WalnutVeneer02Cheeks_jpgSize);
}
} // namespace ui

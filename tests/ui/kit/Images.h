#pragma once

// Painting components into software images, probing their pixels and saving
// them as PNG files to look at. Everything here runs without a screen.

#include "JuceIncludes.h"

#include <cmath>
#include <optional>

namespace uirig
{
/** Rows of pixels painted at a time. The software renderer gives every path
    it fills an edge table as tall as the clip; over a whole panel that is a
    quarter of a megabyte a shape, which the address sanitizer maps and unmaps
    afresh each time (minutes a panel test). Bands this tall keep each table
    small enough to be reused, and the pixels are the same: each one is drawn
    from the same shapes at the same place, only the clip differs. */
constexpr int paintedBand = 128;

/** Renders a component and its children into an ARGB software image, as a
    screen of the given scale (1 or 2) would show them. */
inline juce::Image render (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack,
                           float scale = 1.0f)
{
    const int w = juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int top = 0; top < h; top += paintedBand)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (0, top, w, paintedBand);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return image;
}

/** The same at scale 2 (a high-density screen). */
inline juce::Image renderAt2x (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    return render (component, background, 2.0f);
}

/** Renders a paint routine into a software image of width x height pixels,
    the routine drawing in units of 1 / scale pixel. */
template <typename Paint>
juce::Image renderWith (int width, int height, Paint&& paint, juce::Colour background = juce::Colours::transparentBlack,
                        float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

/** Writes an image as PNG (replacing the file); returns whether it worked. */
inline bool savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The same under /tmp by file name, e.g. "pages-effects-night.png". */
inline bool savePng (const juce::Image& image, const juce::String& name)
{
    return savePng (image, juce::File ("/tmp").getChildFile (name));
}

//==============================================================================
// Pixel probes.

/** Reads an image's pixels through one view of its bitmap. Each at() gives
    what Image::getPixelAt gives (transparent black outside the image), but
    without the view getPixelAt makes for every single pixel, which costs a
    whole-panel comparison minutes under the address sanitizer. */
class Pixels
{
public:
    explicit Pixels (const juce::Image& image)
    {
        if (image.isValid())
            data.emplace (image, juce::Image::BitmapData::readOnly);
    }

    juce::Colour at (int x, int y) const
    {
        if (data && juce::isPositiveAndBelow (x, data->width) && juce::isPositiveAndBelow (y, data->height))
            return data->getPixelColour (x, y);
        return {};
    }

private:
    std::optional<juce::Image::BitmapData> data; // none for a null image
};

/** Whether two colours are within `tolerance` on each of red, green and blue. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Opaque pixels (alpha above 200) within `tolerance` of a colour, over an
    area (the whole image when empty). */
inline int countNear (const juce::Image& image, juce::Colour colour, int tolerance = 6, juce::Rectangle<int> area = {})
{
    area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    const Pixels pixels (image);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.at (x, y);
            count += (c.getAlpha() > 200 && near (c, colour, tolerance)) ? 1 : 0;
        }
    return count;
}

/** Pixels whose alpha exceeds `threshold` over an area (whole image when empty). */
inline int inkedPixels (const juce::Image& image, juce::Rectangle<int> area = {}, int threshold = 64)
{
    area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    const Pixels pixels (image);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += pixels.at (x, y).getAlpha() > threshold ? 1 : 0;
    return count;
}

/** Pixels of an area that differ between two images of one size by more
    than `tolerance` in any channel. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {}, int tolerance = 8)
{
    area = (area.isEmpty() ? a.getBounds() : area).getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const Pixels pa (a), pb (b);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = pa.at (x, y), q = pb.at (x, y);
            count += (! near (p, q, tolerance) || std::abs (p.getAlpha() - q.getAlpha()) > tolerance) ? 1 : 0;
        }
    return count;
}

/** The mean colour of an area (alpha-weighted), for "what colour is this patch". */
inline juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    const Pixels pixels (image);
    double r = 0, g = 0, b = 0, a = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.at (x, y);
            const double w = c.getFloatAlpha();
            r += w * c.getRed();
            g += w * c.getGreen();
            b += w * c.getBlue();
            a += w;
        }
    if (a <= 0.0)
        return juce::Colours::transparentBlack;
    return juce::Colour ((juce::uint8) juce::roundToInt (r / a), (juce::uint8) juce::roundToInt (g / a),
                         (juce::uint8) juce::roundToInt (b / a), (float) (a / juce::jmax (1, area.getWidth() * area.getHeight())));
}

/** `top` at alpha `alpha` composited over an opaque `base`, as the renderer blends. */
inline juce::Colour over (juce::Colour base, juce::Colour top, juce::uint8 alpha)
{
    return base.overlaidWith (top.withAlpha (alpha));
}

/** The relative luminance of an opaque colour (sRGB, as contrast guidelines define it). */
inline double luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

/** The contrast ratio of two opaque colours, 1 (none) to 21 (black on white). */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace uirig

/*
 * Keeps an ARGB image the size of the component and draws the trace into it, so earlier frames
 * persist until they fade. The timer checks visibility up the parent chain and calls `takeFrame`,
 * which fills `samples` from the source, fades the image, adjusts `gain` and strokes the new
 * trace; `paint` then draws the glass, the grid, that image, the caption and the bezel. `resized`
 * replaces the image, so nothing is drawn before the first layout, and a resize discards the
 * trace.
 */
#include "ui/pages/displays/PhosphorScope.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <cmath>

namespace ui
{
PhosphorScope::PhosphorScope (Source s) : source (std::move (s)), samples ((size_t) capacity, 0.0f)
{
    setOpaque (true);
    // With no source there is no timer; `takeFrame` can still be called by hand and sees zero
    // samples.
    if (source)
        startTimer (33);
}

PhosphorScope::~PhosphorScope() { stopTimer(); }

void PhosphorScope::resized()
{
    image = juce::Image (juce::Image::ARGB, juce::jmax (getWidth(), 1), juce::jmax (getHeight(), 1), true);
    // A freshly cleared image has nothing left to fade.
    fadingFrames = 0;
}

void PhosphorScope::timerCallback()
{
    // Whether the window is minimised is a round trip to the X server on
    // Linux: it is asked only when there is something to draw, not at rest.
    bool shown = isVisible();
    for (auto* p = getParentComponent(); shown && p != nullptr; p = p->getParentComponent())
        shown = p->isVisible();
    if (shown)
        takeFrame (true);
}

void PhosphorScope::takeFrame() { takeFrame (false); }

void PhosphorScope::takeFrame (bool onlyIntoAShownWindow)
{
    if (! image.isValid())
        return;

    // The source's count is clamped to 0..capacity, so a negative return counts as no samples.
    const int n = source ? juce::jlimit (0, capacity, source (samples.data(), capacity)) : 0;
    if ((n >= 2 || fadingFrames > 0) && onlyIntoAShownWindow && ! isShowing())
        return;
    // Every frame that gets this far is counted, idle ones included.
    ++frameCount;
    if (n < 2)
    {
        // Nothing to draw: fade what is left, then rest. An empty screen
        // repainted 30 times a second is most of an idle editor's cost.
        hadTrace = false;
        if (fadingFrames == 0)
            return;
        --fadingFrames;
        // After `framesToFadeOut` (24) frames at 0.72 each, alpha 255 has dropped to about 255 ×
        // 0.72^24 ≈ 0.1.
        image.multiplyAllAlphas (0.72f);
        repaint();
        return;
    }
    image.multiplyAllAlphas (0.72f);
    fadingFrames = framesToFadeOut;

    if (autoGain)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (samples[(size_t) i]));
        // The peak is scaled to 0.85 of the half-height, with a floor on the peak to avoid
        // dividing by zero and a cap of `gainCeiling`: a peak of 0.5 gives a target gain of 1.7.
        const float target = juce::jmin (0.85f / juce::jmax (peak, 0.000001f), gainCeiling);
        // The gain falls at once but rises by at most `riseLimit` per frame (1.0 to 1.7 takes
        // about 23 frames); after silence, `hadTrace` is false and the gain jumps straight to its
        // target.
        gain = (hadTrace && target > gain) ? juce::jmin (target, gain * riseLimit) : target;
    }
    hadTrace = true;

    const float w = (float) juce::jmax (getWidth() - 16, 0), h = (float) juce::jmax (getHeight() - 16, 0);
    juce::Path trace;
    for (int i = 0; i < n; ++i)
    {
        // Because n ≥ 2, the divisor is never zero, and the samples span the full width inside the
        // 8 px margin.
        const float x = 8.0f + w * (float) i / (float) (n - 1);
        // Positive samples go up from the centre line; clamping at ±1.2 keeps a clipped trace
        // close to the frame.
        const float y = 8.0f + h / 2.0f - (h / 2.0f) * juce::jlimit (-1.2f, 1.2f, samples[(size_t) i] * gain);
        if (i == 0)
            trace.startNewSubPath (x, y);
        else
            trace.lineTo (x, y);
    }
    juce::Graphics g (image);
    const auto phosphor = palette().phosphor;
    // Three strokes go from wide and faint to narrow and bright, which gives the glow around a
    // sharp core.
    for (auto [width, alpha] : { std::pair<float, int> { 7.0f, 0x12 }, { 3.5f, 0x2E }, { 1.6f, 0xF2 } })
    {
        g.setColour (phosphor.withAlpha ((juce::uint8) alpha));
        g.strokePath (trace, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    repaint();
}

void PhosphorScope::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmax (W - 16, 0), h = juce::jmax (H - 16, 0);
    g.setColour (p.scopeGlass);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (p.phosphor.withAlpha ((juce::uint8) 0x14));
    // Nine vertical and seven horizontal lines split the screen into 10 by 8 cells, using integer
    // division.
    if (h > 0)
        for (int k = 1; k <= 9; ++k)
            g.fillRect (8 + w * k / 10, 8, 1, h);
    if (w > 0)
        for (int k = 1; k <= 7; ++k)
            g.fillRect (8, 8 + h * k / 8, w, 1);
    g.setColour (p.phosphor.withAlpha ((juce::uint8) 0x29));
    // The centre line is drawn brighter than the grid.
    g.fillRect (8, 8 + h / 2, w, 1);

    // An image is drawn at the context's opacity: the grid's faint colour would dim the trace.
    g.setOpacity (1.0f);
    if (image.isValid())
        g.drawImageAt (image, 0, 0);

    if (caption.isNotEmpty())
    {
        g.setColour (p.phosphor.withAlpha (p.screenCaptionAlpha));
        g.setFont (fonts::readout (p.readoutSize (11.0f), false));
        g.drawText (caption, 12, 10, juce::jmax (w - 8, 0), juce::jmax (h - 4, 0), juce::Justification::topLeft, true);
    }

    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x99));
    // A dark outer edge and a faint inner highlight make the bezel.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (W - 1, 0), (float) juce::jmax (H - 1, 0), 6.0f, 1.5f);
    g.setColour (p.highlight.withAlpha ((juce::uint8) 0x0D));
    g.drawRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (W - 4, 0), (float) juce::jmax (H - 4, 0), 5.0f, 1.0f);
}
} // namespace ui

/*
 * Polls one or two level readers on a 33 ms timer and paints them as horizontal bars. `tick`
 * records the last moment the input rose above 0.001 and raises `noInput` once 2000 ms have passed
 * without that, then repaints. `paint` maps the input to a 0..1 scale over 60 dB, keeps a peak
 * that falls by 0.02 per paint in `shownInput`, splits the inner area into one or two rows, and
 * hands each row to `drawBar`. `drawBar` draws either lit and unlit segments or a rounded fill,
 * depending on the palette's `segmentedBars`.
 */
#include "ui/pages/displays/LevelMeter.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <cmath>

namespace ui
{
// The input lambda captures the atomic by reference, so that atomic has to outlive the meter; a
// null output pointer gives an empty Reader, which later drops the OUT row.
LevelMeter::LevelMeter (const std::atomic<float>& in, const std::atomic<float>* out, juce::Colour colour)
    : LevelMeter ([&in] { return in.load (std::memory_order_relaxed); },
                  out != nullptr ? Reader ([out] { return out->load (std::memory_order_relaxed); }) : Reader(), colour)
{
}

LevelMeter::LevelMeter (Reader in, Reader out, juce::Colour colour) : input (std::move (in)), output (std::move (out)), outColour (colour)
{
    // The meter lets clicks fall through to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

LevelMeter::~LevelMeter() { stopTimer(); }

void LevelMeter::timerCallback() { tick (juce::Time::getMillisecondCounter()); }

void LevelMeter::tick (juce::uint32 now)
{
    if (input() > 0.001f)
        lastActive = now;
    // The unsigned subtraction still gives the right age when the millisecond counter wraps;
    // because `lastActive` starts at 0, a meter that never sees input reports no input as soon as
    // the clock passes 2000.
    noInput = (juce::uint32) (now - lastActive) > 2000u;
    repaint();
}

int LevelMeter::segmentsFor (float width) noexcept
{
    // One segment per 7 px, with anything under 9 raised to 8: a width of 70 gives 10, and a width
    // of 50 gives 8.
    const int k = (int) std::floor (width / 7.0f);
    return k < 9 ? 8 : k;
}

void LevelMeter::drawBar (juce::Graphics& g, juce::Rectangle<float> area, float value, juce::Colour colour,
                          const juce::String& label, bool isInput)
{
    const auto& p = palette();
    g.setColour (p.traceDim);
    g.setFont (fonts::engraved (p.captionSize (11.0f), true));
    g.drawText (label, area.withWidth (juce::jmin (area.getWidth(), 30.0f)), juce::Justification::centredLeft, true);
    auto bar = area.withTrimmedLeft (juce::jmin (area.getWidth(), 30.0f));

    if (p.segmentedBars)
    {
        const int n = segmentsFor (bar.getWidth());
        const float pitch = bar.getWidth() / (float) n;
        // The top max(n/8, 3) segments of the input bar are not green: with n = 16, segments 0..12
        // are green, 13..14 take the accent colour and 15 is clip.
        const int amber = n - juce::jmax (n / 8, 3);
        for (int i = 0; i < n; ++i)
        {
            auto c = colour.withAlpha (1.0f);
            if (isInput)
                c = i < amber ? p.green : (i < n - 1 ? p.accent : p.clip);
            // A segment lights when its centre lies below the value: with n = 10 and value 0.5,
            // segments 0..4 (centres 0.05..0.45) light and segment 5 (centre 0.55) does not.
            const bool lit = ((float) i + 0.5f) / (float) n < value;
            // A lit segment moves each channel a sixth of the way to white, so a channel of 0
            // becomes 43; an unlit one is desaturated and darkened to a fifth of its brightness.
            const auto shade = lit ? juce::Colour ((juce::uint8) (255 - (255 - c.getRed()) * 5 / 6),
                                                   (juce::uint8) (255 - (255 - c.getGreen()) * 5 / 6),
                                                   (juce::uint8) (255 - (255 - c.getBlue()) * 5 / 6), c.getAlpha())
                                   : c.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.2f);
            g.setColour (shade);
            // Each segment stops 1.5 px short of the next, which leaves the gaps between them.
            g.fillRect (bar.getX() + (float) i * pitch, bar.getY(), juce::jmax (pitch - 1.5f, 0.0f), bar.getHeight());
        }
        return;
    }
    g.setColour (p.surface);
    g.fillRoundedRectangle (bar, 2.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (bar.withWidth (juce::jmax (bar.getWidth() * juce::jlimit (0.0f, 1.0f, value), 0.0f)), 2.0f);
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const float W = (float) getWidth(), H = (float) getHeight();
    if (p.segmentedBars)
        drawScreen (g, getLocalBounds().toFloat(), 4.0f);
    else
    {
        g.setColour (p.well);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    const float v = input();
    // Decibels over a 60 dB span: v = 1 maps to 1, v = 0.01 (-40 dB) maps to 0.333, and anything
    // below 0.001 clamps to 0.
    const float m = v > 0.0f ? (juce::jmax (20.0f * std::log10 (v), -60.0f) + 60.0f) / 60.0f : 0.0f;
    shownInput = juce::jmax (m, shownInput - 0.02f);

    // The inner area drops 7 px at each side and 6 px at top and bottom.
    const float B = juce::jmax (W - 14.0f, 0.0f), A = juce::jmax (H - 12.0f, 0.0f);
    const int rows = output != nullptr ? 2 : 1;
    // Two rows share the height minus a 5 px gap: with H = 40, A = 28 and each row is 11.5.
    const float row = (A - (float) (rows - 1) * 5.0f) / (float) rows;
    const float inHeight = juce::jmin (A, row);
    drawBar (g, { 7.0f, 6.0f, B, inHeight }, shownInput, p.trace.withAlpha ((juce::uint8) 0x80), "IN", true);
    if (output != nullptr)
    {
        // The gap and OUT height shrink with the space that is left, so a very short meter never
        // draws OUT outside its bounds.
        const float gap = juce::jmin (A - inHeight, 5.0f);
        const float outHeight = juce::jmin (A - inHeight - gap, row);
        // OUT is drawn as read, without the dB mapping or the falling peak.
        drawBar (g, { 7.0f, 6.0f + inHeight + gap, B, outHeight }, output(), outColour, "OUT", false);
    }

    if (noInput)
    {
        g.setColour (p.traceDim);
        g.setFont (p.segmentedBars ? fonts::readout (14.0f, false) : fonts::legend (12.0f, false));
        g.drawText ("no input", juce::Rectangle<float> (8.0f, 2.0f, juce::jmax (W - 16.0f, 0.0f), juce::jmax (H - 4.0f, 0.0f)),
                    juce::Justification::centredRight, true);
    }
}
} // namespace ui

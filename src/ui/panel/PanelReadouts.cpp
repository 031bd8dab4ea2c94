/*
 * Turns values read from the audio side into what the header shows and decides when any of it
 * needs repainting. HeaderReadouts::take keeps the last shown meter levels, limiter light, tempo
 * and voice count as members. It compares each HeaderReading against them and returns a flag for
 * every part that moved, updating the members as it goes. The painters draw from the values they
 * are passed and never read those members. The tempo line, vintage tempo and voice count build
 * their text from the string helpers here, and the vintage tempo draws its digits with
 * drawSevenSegment.
 */
#include "ui/panel/PanelReadouts.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <cmath>

namespace ui
{
namespace
{
// This is the fixed denominator printed by voiceCountText.
constexpr int soundingVoiceLimit = 23;

// -60..0 dBFS as 0..1; silence and anything not positive is empty.
float meterTarget (float peak)
{
    // The negated comparison also maps NaN to 0, since NaN > 0 is false.
    if (! (peak > 0.0f))
        return 0.0f;
    // 20 log10 gives dBFS. Clamping at -60 and adding 60 maps that to 0..60, and jlimit cuts
    // anything above 0 dBFS to full. For example, a peak of 0.1 gives -20 dB, then 40, then 0.667.
    const float db = juce::jmax (20.0f * std::log10 (peak), -60.0f) + 60.0f;
    return juce::jlimit (0.0f, 1.0f, db / 60.0f);
}

// A higher target is taken at once. Otherwise the level drops by at most 0.03 per call, so a full
// meter takes 34 ticks to fall silent.
float fallTowards (float target, float shown) { return juce::jmax (target, shown - 0.03f); }

// Bits 0..6 light segments a (top) to g (middle).
constexpr int digitPatterns[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };

int segmentPattern (juce::juce_wchar c)
{
    // Any other character, '.' included, returns 0, leaving every segment unlit. Only '-' has a
    // pattern of its own.
    if (c >= '0' && c <= '9')
        return digitPatterns[c - '0'];
    return c == '-' ? 0x40 : 0;
}
} // namespace

HeaderChanges HeaderReadouts::take (const HeaderReading& r)
{
    HeaderChanges changes;

    const float left = fallTowards (meterTarget (r.peakLeft), meterLeft);
    const float right = fallTowards (meterTarget (r.peakRight), meterRight);
    // Changes under 0.002 do not ask for a repaint. The new values are still stored, so the shown
    // level keeps tracking.
    changes.meter = std::abs (left - meterLeft) > 0.002f || std::abs (right - meterRight) > 0.002f;
    meterLeft = left;
    meterRight = right;

    // The limiter light follows a gain below 0.999. It is reported only when its state flips.
    const bool lit = r.limiterGain < 0.999f;
    changes.limiterLight = lit != limiterLit;
    limiterLit = lit;

    // shownTempo and shownTempoSource start at -1, so the first real reading always counts as a
    // tempo change. shownVoices starts at -1 the same way.
    if (std::abs (r.bpm - shownTempo) > 0.04f || r.tempoSource != shownTempoSource)
    {
        shownTempo = r.bpm;
        shownTempoSource = r.tempoSource;
        changes.tempo = true;
    }

    if (r.voices != shownVoices)
    {
        shownVoices = r.voices;
        changes.voices = true;
    }
    return changes;
}

juce::String tempoSourceName (int source)
{
    static const char* const names[] = { "internal", "host", "MIDI clock" };
    // jlimit clamps a source outside 0..2 to the nearer end: 5 reads as the last name and -1 as
    // the first.
    return names[juce::jlimit (0, 2, source)];
}

juce::String tempoSourceTag (int source)
{
    static const char* const tags[] = { "INT", "HOST", "MIDI" };
    return tags[juce::jlimit (0, 2, source)];
}

juce::String tempoLineText (float bpm, int source)
{
    // One decimal place, so 120 becomes "120.0".
    return juce::String (bpm, 1) + " BPM " + tempoSourceName (source);
}

juce::String voiceCountText (int voices)
{
    return juce::String (juce::jmax (0, voices)) + " / " + juce::String (soundingVoiceLimit) + " voices";
}

void paintTempoLine (juce::Graphics& g, juce::Rectangle<int> area, float bpm, int source)
{
    g.setColour (palette().textDim);
    g.setFont (fonts::readout (12.0f, false));
    g.drawText (tempoLineText (bpm, source), area, juce::Justification::centredRight, false);
}

void paintVintageTempo (juce::Graphics& g, juce::Rectangle<int> area, float bpm, int source)
{
    const auto& p = palette();
    // The digit window is always 56 x 26. In an area narrower than 56, w shrinks and the window
    // moves left by half the shortfall. For a 40 px area it moves 8 px left. It is centred
    // vertically in the area.
    const int w = juce::jmin (area.getWidth(), 56);
    const juce::Rectangle<float> window ((float) (area.getX() - (56 - w) / 2),
                                         (float) (area.getY() + (area.getHeight() - 26) / 2), 56.0f, 26.0f);
    g.setColour (p.lcdBezel);
    g.fillRoundedRectangle (window, 2.5f);
    g.setColour (juce::Colour (0xFF100302));
    g.fillRoundedRectangle (window.reduced (1.5f), 1.2f);
    // Digits are drawn from the window's origin, and drawSevenSegment centres them inside it.
    drawSevenSegment (g, window.getX(), window.getY(), juce::String (bpm, 1));

    g.setColour (p.textDim);
    g.setFont (fonts::engraved (p.captionSize (12.0f), true));
    // The label starts 5 px right of w, not of the window, and takes the rest of the area.
    g.drawText ("BPM  " + tempoSourceTag (source),
                juce::Rectangle<int> (area.getX() + w + 5, area.getY(), juce::jmax (0, area.getWidth() - w - 5), area.getHeight()),
                juce::Justification::centredLeft, false);
}

void drawSevenSegment (juce::Graphics& g, float x0, float y0, const juce::String& text)
{
    const auto led = palette().led;
    const auto ghost = led.withMultipliedBrightness (0.16f);

    // n counts character cells, with '.' taking 0.42 of a digit. "120.0" gives 4.42.
    float n = 0.0f;
    for (auto c : text)
        n += c == '.' ? 0.42f : 1.0f;

    // Digit width d fits all cells into 46 px at a pitch of 1.28 d, capped at 10.64. For n = 4.42
    // that is 46 / 5.66, about 8.13. The cap applies once n is about 3.38 or less. jmax guards an
    // empty string against dividing by zero.
    const float d = juce::jmin (46.0f / juce::jmax (1.28f * n, 1.0f), 10.64f);
    // Stroke thickness t is never under 1.6 px. Each segment end is inset by k so neighbouring
    // strokes do not overlap at the corners.
    const float pitch = 1.28f * d, t = juce::jmax (0.2f * d, 1.6f), k = 0.6f * t;
    // x starts so the n cells are centred on x0 + 28, the window's middle, with each digit centred
    // in its pitch.
    float x = x0 + 28.0f - n * pitch / 2.0f + (pitch - d) / 2.0f;

    // The segments fill a 19 px band from y0 + 3.5 to y0 + 22.5, inset by half a stroke so the
    // strokes stay inside it.
    const float yT = y0 + 3.5f + t / 2.0f, yB = y0 + 22.5f - t / 2.0f, yM = (yT + yB) / 2.0f;
    // The slant shifts x by +0.76 at the top of the band down to -0.76 at the bottom, linearly,
    // which makes the digits lean.
    const auto slant = [y0] (float y) { return (1.0f - (y - (y0 + 3.5f)) / 19.0f) * 1.52f - 0.76f; };

    for (auto c : text)
    {
        if (c == '.')
        {
            g.setColour (led);
            // The dot has diameter 1.5 t. It is centred 0.21 pitch into its cell, half its 0.42
            // width, and rests on the band's bottom.
            g.fillEllipse (x - (pitch - d) / 2.0f + 0.21f * pitch - 0.75f * t, y0 + 22.5f - 1.5f * t, 1.5f * t, 1.5f * t);
            x += 0.42f * pitch;
            continue;
        }

        const float l = x + t / 2.0f, r = x + d - t / 2.0f;
        const juce::Line<float> segments[7] = {
            { l + k + slant (yT), yT, r - k + slant (yT), yT },                 // a
            { r + slant (yT + k), yT + k, r + slant (yM - k), yM - k },         // b
            { r + slant (yM + k), yM + k, r + slant (yB - k), yB - k },         // c
            { l + k + slant (yB), yB, r - k + slant (yB), yB },                 // d
            { l + slant (yM + k), yM + k, l + slant (yB - k), yB - k },         // e
            { l + slant (yT + k), yT + k, l + slant (yM - k), yM - k },         // f
            { l + k + slant (yM), yM, r - k + slant (yM), yM },                 // g
        };
        const int pattern = segmentPattern (c);
        // Ghost segments are drawn in the first pass and lit ones in the second. Each segment is
        // drawn once, and lit strokes lie over any ghost ends they touch.
        for (int lit = 0; lit < 2; ++lit)
        {
            g.setColour (lit == 1 ? led : ghost);
            for (int s = 0; s < 7; ++s)
                if (((pattern >> s) & 1) == lit)
                    g.drawLine (segments[s], t);
        }
        x += pitch;
    }
}

void paintVoiceCount (juce::Graphics& g, juce::Rectangle<int> tabRow, juce::Rectangle<int> voiceWindow, int voices)
{
    const auto text = voiceCountText (voices);
    // The palette's lcdWindows flag chooses the display window. Its text box starts 4 px in and is
    // 104 wide, so it stays within the 112 px window.
    if (palette().lcdWindows)
    {
        drawLcd (g, voiceWindow.toFloat(), false);
        drawLcdText (g, text,
                     juce::Rectangle<float> ((float) voiceWindow.getX() + 4.0f, (float) voiceWindow.getY() - 1.0f, 104.0f, 22.0f),
                     fonts::readout (14.0f, true), juce::Justification::centred, 0.9f, 1.0f, false);
        return;
    }
    g.setColour (palette().textDim);
    g.setFont (fonts::readout (12.0f, false));
    g.drawText (text, tabRow, juce::Justification::centredRight, true);
}
} // namespace ui

#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/** The editor's three looks. The numbers are the ones the settings and the
    theme cycle rely on. */
enum class ThemeName : int
{
    Night = 0,
    Panel = 1,
    Vintage = 2
};

/** Every colour, style flag and factor of one theme. Paint code reads the
    process-wide palette at paint time, so a theme change is a rewrite of this
    record followed by a rebuild of the panel. */
struct Palette
{
    bool dark = true;

    juce::Colour background, surface, well, outline, text, textDim, accent, trace, traceDim,
        fieldBackground, cabinet, paper, paperDim, ink, red, brass, orange, blue, green, violet,
        cyan, rose, modulation, shadow, highlight, textOnAccent, knobFace, knobFaceDark, knobEdge,
        knobEdgeDark, pinHole, scopeGlass, phosphor, ivory, keyButton, keyDown, keyInk, clip,
        lcdSpare, lcdGlass, lcdInk, lcdGlassLit, lcdInkDark, lcdBezel, led;

    /** Ink on the dark well behind a knob's drag popup, and the knob's value
        pointer across its dark cap. Not among the 45: they are the text
        colour, except on the light Panel, whose dark text would vanish on
        those dark parts. */
    juce::Colour wellText, knobPointer;

    bool ruled = false;
    float unlitBrightness = 0.2f;
    float greyedAlpha = 0.0f;
    float dimmedAlpha = 0.3f;
    bool lcdMenus = false;
    bool segmentedBars = false;
    bool lcdEditors = false;
};

/** The 45 colours in their fixed order, for code that walks all of them. */
inline constexpr int paletteColourCount = 45;
juce::Colour* paletteColours (Palette&) noexcept;

/** The process-wide palette; the Night palette until the first setTheme. */
Palette& palette();

/** The theme whose values the palette holds. */
extern ThemeName themeInUse;

Palette nightPalette();

/** Rewrites the whole palette for a theme; for Vintage the instrument's hook
    then adjusts it. Looks, settings and panels are the callers' business. */
void setTheme (ThemeName);

/** The instrument's adjustment of the Vintage theme; stays installed. */
void setVintageCharacter (std::function<void (Palette&)> hook);

/** The text the settings file keeps for a theme: "night", "panel", "vintage". */
juce::String themeSettingText (ThemeName);

/** Night, Panel, Vintage, Night ... */
ThemeName nextTheme (ThemeName);
} // namespace ui

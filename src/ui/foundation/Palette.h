#pragma once

#include "JuceIncludes.h"

#include <functional>
#include <vector>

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

/** Every colour, style flag, factor and fact of one theme. Paint code and
    layout read the process-wide palette, never the theme's name (only the
    palette, the shell and the settings know a theme by name), so a theme
    change is a rewrite of this record followed by a rebuild of the panel. */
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
    /** The warnings' ink (the status line's notice, the browser's problem
        line, the MIDI learn prompt): the orange where it reads on the
        background, else moved just far enough that it does (readableOn,
        4.5 to 1); Panel's orange on its light plate stood at about 2.25. */
    juce::Colour warningText;

    bool ruled = false;
    float unlitBrightness = 0.2f;
    float greyedAlpha = 0.0f;
    float dimmedAlpha = 0.3f;
    bool lcdMenus = false;
    bool segmentedBars = false;
    bool lcdEditors = false;

    //==============================================================================
    // What the theme decides beyond its colours.

    /** Text buttons are key caps with a lamp; the keyboard has ivory keys,
        cabinet-black sharps and coral octave buttons. */
    bool keyCaps = false;
    /** Value boxes, combo boxes, popup menus, knob bubbles, the preset plate,
        the voice count, the matrix's status line and the envelope's drag
        readout are lit display windows; screens wear a black bezel. */
    bool lcdWindows = false;
    /** The tempo (the header's and the Perform page's) shows in red
        seven-segment digits. */
    bool sevenSegmentTempo = false;
    /** The output meter is a column of segments rather than a bar. */
    bool segmentedMeter = false;
    /** Knobs the instrument styles so (vintageKnob) have a lit black skirt, a
        coloured ring and a knurled cap. */
    bool cabinetKnobs = false;
    /** The pin matrix is the brushed patch-bay plate, not the paper card. */
    bool plateMatrix = false;
    /** Help lines, the matrix's hints and the HELP key: help shows only when
        the player asks for it. */
    bool helpOnRequest = false;
    /** The period lettering: engraved captions of at least 13 pt and screen
        readouts of at least 14 pt, in rows sized for them. */
    bool periodLettering = false;
    /** The envelope displays print each stage's time under its name. */
    bool envelopeStageTimes = true;
    /** The walnut end cheeks are shaded down to sit beside a dark panel. */
    bool shadedCheeks = false;
    /** How strongly a screen's caption (the scope's) glows. */
    juce::uint8 screenCaptionAlpha = 0x8C;

    /** A caption's size: its own, or the period lettering's if larger. */
    float captionSize (float own) const noexcept { return periodLettering ? juce::jmax (own, 13.0f) : own; }
    /** A screen readout's size: its own, or the period lettering's if larger. */
    float readoutSize (float own) const noexcept { return periodLettering ? juce::jmax (own, 14.0f) : own; }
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

/** The relative luminance of an opaque colour's 8-bit sRGB channels, 0 to 1,
    as contrast guidelines (WCAG 2.0) define it. */
double relativeLuminance (juce::Colour);
/** The contrast ratio of two opaque colours: 1 (none) to 21 (black on white). */
double contrastRatio (juce::Colour, juce::Colour);
/** `ink` where it stands at least `ratio` against `ground`; otherwise `ink`
    moved the least way toward white or black (whichever contrasts more with
    the ground) that reaches the ratio, so it keeps as much of its look as it
    can. */
juce::Colour readableOn (juce::Colour ink, juce::Colour ground, double ratio);
/** The same on several grounds at once (one highlight drawn at two
    strengths, say): moved, the one way that serves them best, until it reads
    on every one. */
juce::Colour readableOn (juce::Colour ink, const std::vector<juce::Colour>& grounds, double ratio);
} // namespace ui

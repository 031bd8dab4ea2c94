#pragma once

#include "JuceIncludes.h"

#include <array>

namespace ui::fonts
{
/** The four embedded typefaces: Barlow Condensed Medium and SemiBold, IBM
    Plex Mono Regular and Medium. One instance is shared through a
    juce::SharedResourcePointer by every live holder (the editors' shared
    look-and-feel keeps one), so the typefaces go with the last editor.
    Each slot holds its embedded typeface wrapped in a FallbackTypeface, which
    draws the characters the embedded font lacks with installed fonts.
    A slot whose data could not be read stays empty; fonts made from it use
    the framework's default typeface. */
struct Typefaces
{
    enum Slot { legendMedium = 0, legendSemiBold = 1, readoutRegular = 2, readoutMedium = 3 };

    Typefaces();
    std::array<juce::Typeface::Ptr, 4> slots;
};

/** A typeface from TrueType bytes, or null when they do not describe a font
    that can draw. */
juce::Typeface::Ptr typefaceFromData (const void* data, size_t size);

/** Copies into `target` the glyphs of `symbols` that its own font lacks,
    taken from `donor`, and returns the characters copied. Only works on
    typefaces that keep their glyphs as outlines (FreeType on Linux);
    elsewhere it changes nothing. */
juce::String borrowMissingGlyphs (juce::Typeface& target, const void* targetData, size_t targetSize,
                                  juce::Typeface& donor, const juce::String& symbols);

/** Characters beyond plain ASCII that the editor draws: those the legend
    fonts borrow from the readout fonts, then drawnSymbols(). */
const juce::String& symbolsInUse();

/** The triangles none of the fonts has (U+25C0, U+25B6, U+25B8, U+25BE),
    added to every embedded typeface as drawn outlines as tall as its
    capitals, so they show in any text. */
const juce::String& drawnSymbols();

/** Adds the drawn triangles that `target` lacks (its bytes answer which)
    and returns the characters added. Like borrowMissingGlyphs, only for
    typefaces kept as outlines. */
juce::String addDrawnSymbols (juce::Typeface& target, const void* targetData, size_t targetSize);

/** Captions, headings and labels: Barlow Condensed, SemiBold when bold. */
juce::Font legend (float height, bool bold);
/** Numeric readouts: IBM Plex Mono, Medium when medium. */
juce::Font readout (float height, bool medium);
/** Engraved captions: the legend font with 0.08 extra kerning. */
juce::Font engraved (float height, bool bold);

/** The typeface behind legend or readout, for the look-and-feel's lookup. */
juce::Typeface::Ptr legendTypeface (bool bold);
juce::Typeface::Ptr readoutTypeface (bool medium);
} // namespace ui::fonts

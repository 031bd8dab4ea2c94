#pragma once

#include "JuceIncludes.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ui::fonts
{
/** The characters a TrueType or OpenType font maps to a glyph of its own,
    read from its Unicode character map (a format 4 or format 12 subtable).
    Asking the font itself cannot tell: a face that lacks a character answers
    with its missing-glyph box, and on macOS with another font's glyph number.
    Characters given a glyph later (copied or drawn into the typeface) are
    added by hand. Read-only once built, so any thread may ask. */
class CharacterMap
{
public:
    CharacterMap() = default;

    /** The map of the font in `data`; empty when the data holds none that
        can be read. */
    static CharacterMap ofFont (const void* data, size_t size);

    bool contains (juce::juce_wchar character) const;
    void add (juce::juce_wchar character);
    bool isEmpty() const { return ranges.empty(); }

private:
    void addRange (juce::juce_wchar first, juce::juce_wchar last);

    // Sorted, disjoint and not touching: first and last character of each run.
    std::vector<std::pair<juce::juce_wchar, juce::juce_wchar>> ranges;
    // The same for the Basic Multilingual Plane as one bit a character:
    // every text the editor lays out asks about each of its characters.
    std::array<std::uint64_t, 0x10000 / 64> basicPlane {};
};
} // namespace ui::fonts

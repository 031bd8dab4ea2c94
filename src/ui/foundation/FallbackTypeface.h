#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/CharacterMap.h"
#include "ui/foundation/InstalledFonts.h"

#include <map>
#include <optional>

namespace ui::fonts
{
/** Glyphs of installed typefaces for the characters the embedded fonts
    lack, found once per character and kept (a miss too): painting text the
    embedded fonts have never asks the system, and a character is looked up
    once however many fonts and paints use it. Shared by the embedded
    typefaces' wrappers. The system is asked on the message thread only;
    elsewhere only what is already known is answered (the lock guards the
    table, not the system). */
class InstalledGlyphs : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<InstalledGlyphs>;

    struct Glyph
    {
        juce::Typeface::Ptr typeface; // null: no installed font has the character
        int number = 0;               // the glyph in that typeface
        float advance = 0.0f;         // at the typeface's own height of 1
    };

    Glyph glyphFor (juce::juce_wchar character);

private:
    juce::Typeface::Ptr typefaceFor (const InstalledFonts::Face& face);

    juce::CriticalSection lock;
    InstalledFonts installed;
    std::map<juce::juce_wchar, Glyph> known;
    std::map<juce::String, juce::Typeface::Ptr> typefaces; // by family and style
};

/** An embedded typeface that draws what it lacks with installed fonts.

    JUCE 7 has no font fallback: a character missing from our embedded fonts
    (a CJK or emoji preset name) draws as the font's empty box. This typeface
    stands in for an embedded one everywhere (same name, style and metrics):
    text made only of characters the embedded face maps is measured, laid
    out and drawn by that face itself, unchanged to the pixel; in other text
    each character it lacks is drawn with an installed typeface that has it,
    at the same height on the same baseline (smaller only where its ascent
    is taller than the embedded face's).
    Where no installed font has a character the embedded box stays.

    Borrowed glyphs get numbers of their own (firstBorrowedGlyph plus the
    character), clear of any glyph number the embedded face hands out and the
    same for every instance, since the renderer's glyph cache keys glyphs by
    font name, size and number only. */
class FallbackTypeface : public juce::Typeface
{
public:
    static constexpr int firstBorrowedGlyph = 0x40000000;

    /** `mapped`: the characters `embedded` draws itself. */
    FallbackTypeface (juce::Typeface::Ptr embedded, CharacterMap mapped, InstalledGlyphs::Ptr installed);

    /** The wrapped typeface, as it draws on its own. */
    const juce::Typeface::Ptr& getEmbedded() const { return embedded; }

    float getAscent() const override { return embedded->getAscent(); }
    float getDescent() const override { return embedded->getDescent(); }
    float getHeightToPointsFactor() const override { return embedded->getHeightToPointsFactor(); }
    bool isHinted() const override { return embedded->isHinted(); }
    bool isSuitableForFont (const juce::Font& font) const override { return embedded->isSuitableForFont (font); }

    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    struct Borrowed
    {
        InstalledGlyphs::Glyph glyph;
        float scale; // from the installed typeface's height to this one's
    };

    /** The installed glyph drawn for a character, or none where the embedded
        face draws it (it maps it, or no installed font has it). */
    std::optional<Borrowed> borrowedFor (juce::juce_wchar character);
    bool borrowsAny (const juce::String& text);
    std::optional<Borrowed> borrowedGlyph (int glyphNumber);
    bool borrowedOutline (const Borrowed& borrowed, juce::Path& path);

    /** Calls `run` for each stretch of text the embedded face draws and
        `borrowed` for each character it draws with an installed glyph. */
    template <typename Run, typename Character>
    void forEachStretch (const juce::String& text, Run&& run, Character&& borrowed);

    juce::Typeface::Ptr embedded;
    CharacterMap mapped;
    InstalledGlyphs::Ptr installed;
};
} // namespace ui::fonts

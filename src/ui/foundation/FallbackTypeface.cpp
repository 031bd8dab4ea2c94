/*
 * Lets an embedded typeface draw characters it lacks with glyphs from installed fonts.
 * InstalledGlyphs resolves each character to an installed typeface, glyph number and advance,
 * caching hits and misses under a lock and asking the system only on the message thread.
 * FallbackTypeface forwards metrics, and any text without borrowed characters, to the embedded
 * face unchanged; other text is split into stretches the embedded face lays out and single
 * borrowed characters, which get glyph numbers of firstBorrowedGlyph plus the character code.
 * Outline and edge-table requests turn such numbers back into the character and scale the
 * installed outline to this face's height.
 */
#include "ui/foundation/FallbackTypeface.h"

namespace ui::fonts
{
namespace
{
/** Characters no other font should stand in for: controls, surrogates,
    non-characters and the private-use areas (whose glyphs mean something
    different in every font). */
bool mayBorrow (juce::juce_wchar c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        return false;
    if ((c >= 0xE000 && c < 0xF900) || c >= 0xF0000)
        return false;
    // The mask catches the last two code points of every plane: U+FFFE, U+FFFF, U+1FFFE and so on;
    // U+FDD0 to U+FDEF are the other non-characters.
    return (c & 0xFFFE) != 0xFFFE && ! (c >= 0xFDD0 && c <= 0xFDEF);
}
} // namespace

//==============================================================================
InstalledGlyphs::Glyph InstalledGlyphs::glyphFor (juce::juce_wchar character)
{
    // The lock covers the whole lookup, so two threads never fill the table for the same character
    // at once.
    const juce::ScopedLock hold (lock);
    if (const auto found = known.find (character); found != known.end())
        return found->second;
    // Off the message thread an unknown character is answered as missing without being stored, so
    // a later lookup on the message thread can still find it.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return {};

    Glyph glyph;
    if (auto typeface = typefaceFor (installed.faceFor (character)))
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (character), numbers, offsets);
        // One glyph with a start and end offset is the only accepted shape; at the typeface's
        // height of 1 the end offset is its advance. Anything else stays an empty glyph and is
        // cached as a miss.
        if (numbers.size() == 1 && offsets.size() == 2)
            glyph = { typeface, numbers[0], offsets[1] };
    }
    known[character] = glyph;
    return glyph;
}

juce::Typeface::Ptr InstalledGlyphs::typefaceFor (const InstalledFonts::Face& face)
{
    for (const auto& family : face.families)
    {
        // Family and style joined by a newline form the cache key, so one family in two styles
        // gets two entries.
        const auto key = family + "\n" + face.style;
        if (const auto found = typefaces.find (key); found != typefaces.end())
            return found->second;

        // JUCE opens an installed font by its family name; a name it does not
        // know comes back as a nameless face without glyphs.
        auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (family, face.style, 10.0f));
        // Only a face that reports the requested family is accepted and cached; otherwise the next
        // family of the face is tried.
        if (typeface != nullptr && typeface->getName() == family)
            return typefaces[key] = typeface;
    }
    return nullptr;
}

//==============================================================================
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr face, CharacterMap characters, InstalledGlyphs::Ptr glyphs)
    : juce::Typeface (face->getName(), face->getStyle()),
      embedded (std::move (face)),
      mapped (std::move (characters)),
      installed (std::move (glyphs))
{
}

std::optional<FallbackTypeface::Borrowed> FallbackTypeface::borrowedFor (juce::juce_wchar character)
{
    // Characters the embedded face maps, and those mayBorrow rejects, are never borrowed, even
    // when an installed font has them.
    if (mapped.contains (character) || ! mayBorrow (character))
        return std::nullopt;
    const auto glyph = installed->glyphFor (character);
    if (glyph.typeface == nullptr)
        return std::nullopt;

    // The same height as this face (every typeface's ascent and descent add
    // up to 1), made smaller only where its glyphs would reach higher above
    // the baseline than this face's ascent.
    const float ascent = glyph.typeface->getAscent();
    // For example, an embedded ascent of 0.8 against an installed ascent of 0.9 gives a scale of
    // 0.8 / 0.9 ≈ 0.889.
    return Borrowed { glyph, ascent > getAscent() ? getAscent() / ascent : 1.0f };
}

bool FallbackTypeface::borrowsAny (const juce::String& text)
{
    // Stops at the first borrowed character; text with none takes the embedded face's own path in
    // the callers.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (borrowedFor (t.getAndAdvance()))
            return true;
    return false;
}

template <typename Run, typename Character>
void FallbackTypeface::forEachStretch (const juce::String& text, Run&& run, Character&& borrowed)
{
    // For text A B X C where only X is borrowed, run gets "AB", borrowed gets X, and run gets "C";
    // consecutive borrowed characters give no empty runs between them.
    auto start = text.getCharPointer();
    for (auto t = start; ! t.isEmpty();)
    {
        const auto here = t;
        const auto character = t.getAndAdvance();
        if (const auto glyph = borrowedFor (character))
        {
            if (here != start)
                run (juce::String (start, here));
            borrowed (character, *glyph);
            start = t;
        }
    }
    if (! start.isEmpty())
        run (juce::String (start));
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (! borrowsAny (text))
        return embedded->getStringWidth (text);

    float width = 0.0f;
    forEachStretch (
        text, [&] (const juce::String& stretch) { width += embedded->getStringWidth (stretch); },
        [&] (juce::juce_wchar, const Borrowed& b) { width += b.scale * b.glyph.advance; });
    return width;
}

// The offsets hold one more entry than the glyphs: a leading 0, then each glyph's right edge.
void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (! borrowsAny (text))
    {
        embedded->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    float x = 0.0f;
    xOffsets.add (0.0f);
    forEachStretch (
        text,
        [&] (const juce::String& stretch) {
            juce::Array<int> stretchGlyphs;
            juce::Array<float> stretchOffsets;
            embedded->getGlyphPositions (stretch, stretchGlyphs, stretchOffsets);
            // Each stretch is laid out from 0, so its offsets are shifted by x and its own leading
            // 0 is skipped.
            for (int i = 0; i < stretchGlyphs.size() && i + 1 < stretchOffsets.size(); ++i)
            {
                glyphs.add (stretchGlyphs.getUnchecked (i));
                xOffsets.add (x + stretchOffsets.getUnchecked (i + 1));
            }
            x += stretchOffsets.isEmpty() ? 0.0f : stretchOffsets.getLast();
        },
        [&] (juce::juce_wchar character, const Borrowed& b) {
            // x is advanced before the offset is added, so the entry marks the borrowed glyph's
            // right edge, as for embedded glyphs.
            x += b.scale * b.glyph.advance;
            // The highest code point, 0x10FFFF, added to 0x40000000 still fits in an int.
            glyphs.add (firstBorrowedGlyph + (int) character);
            xOffsets.add (x);
        });
}

// Numbers below firstBorrowedGlyph are the embedded face's; larger ones are decoded back to the
// character and looked up again, which the cache answers.
std::optional<FallbackTypeface::Borrowed> FallbackTypeface::borrowedGlyph (int glyphNumber)
{
    if (glyphNumber < firstBorrowedGlyph)
        return std::nullopt;
    return borrowedFor ((juce::juce_wchar) (glyphNumber - firstBorrowedGlyph));
}

bool FallbackTypeface::borrowedOutline (const Borrowed& borrowed, juce::Path& path)
{
    juce::Path shape;
    if (! borrowed.glyph.typeface->getOutlineForGlyph (borrowed.glyph.number, shape))
        return false;
    // Installed outlines come at that typeface's height of 1; the scale brings them to this face's
    // height and ascent.
    shape.applyTransform (juce::AffineTransform::scale (borrowed.scale));
    path.addPath (shape);
    return true;
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (const auto borrowed = borrowedGlyph (glyphNumber))
        return borrowedOutline (*borrowed, path);
    return embedded->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    const auto borrowed = borrowedGlyph (glyphNumber);
    if (! borrowed)
        return embedded->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    juce::Path shape;
    // A borrowed glyph with no outline, or an empty one, returns no table, so nothing is drawn for
    // it.
    if (! borrowedOutline (*borrowed, shape) || shape.isEmpty())
        return nullptr;
    // The table covers the transformed outline's bounds, widened by one pixel on the left and
    // right.
    return new juce::EdgeTable (shape.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                shape, transform);
}
} // namespace ui::fonts

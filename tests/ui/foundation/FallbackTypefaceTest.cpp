// Characters the embedded fonts lack (a CJK or emoji preset name) drawn
// with the fonts `make` installs: Droid Sans Fallback for CJK, Symbola for
// emoji.

#include "ui/UiRig.h"
#include "ui/foundation/FallbackTypeface.h"

#include <thread>

namespace fallback_typeface_test
{

namespace
{
using ui::fonts::FallbackTypeface;

// "中文音色": four ideographs; U+1F3B8 and U+1F600, a guitar and a face.
const juce::String cjkName = juce::CharPointer_UTF8 ("\xe4\xb8\xad\xe6\x96\x87\xe9\x9f\xb3\xe8\x89\xb2");
const juce::String emoji = juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8\xf0\x9f\x98\x80");
// Unassigned: no installed font has it.
constexpr juce::juce_wchar nowhere = 0x0378;
// Private use: never borrowed, so every face draws its own box for it.
constexpr juce::juce_wchar privateUse = 0xE000;

// The four embedded faces, the legend and readout families each in both weights; every test here
// repeats its checks over all of them.
std::vector<juce::Font> everyFont()
{
    return { ui::fonts::legend (20.0f, false), ui::fonts::legend (20.0f, true), ui::fonts::readout (20.0f, false),
             ui::fonts::readout (20.0f, true) };
}

// Label for SCOPED_TRACE, so a failure names the face it happened in.
juce::String nameOf (const juce::Font& font) { return font.getTypefaceName() + " " + font.getTypefaceStyle(); }

// Lays the text out with its baseline at y = 0, so ink above the baseline has negative y and ink
// below has positive y, in units of the font's height.
juce::Path outline (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path outline (const juce::Font& font, juce::juce_wchar c) { return outline (font, juce::String::charToString (c)); }

// The cast fails for a font whose typeface is not wrapped; throwing then fails the test with a
// message rather than dereferencing null.
FallbackTypeface& wrapperOf (const juce::Font& font)
{
    auto* wrapper = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
    if (wrapper == nullptr)
        throw std::runtime_error ("not a wrapped typeface");
    return *wrapper;
}
} // namespace

TEST (FallbackTypeface, CjkAndEmojiDrawInstalledGlyphsWithinTheLineAndUnknownCharactersKeepTheBox)
{
    uirig::ThemeScope scope;
    for (const auto& font : everyFont())
    {
        SCOPED_TRACE (nameOf (font));
        // The outline each face draws for a character it cannot supply, used below as the
        // reference for "missing".
        const auto box = outline (font, privateUse);
        ASSERT_FALSE (box.isEmpty());
        // An unassigned code point must fall back to exactly that box, so borrowing from installed
        // fonts gives up cleanly when no font has the character.
        EXPECT_EQ (outline (font, nowhere).getBounds(), box.getBounds()) << "no installed font has it: the box";

        std::vector<juce::Path> shapes;
        for (const auto& text : { cjkName, emoji })
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                // Decodes one whole code point, so each emoji counts as one character even though
                // it lies beyond the 16-bit range.
                const auto c = t.getAndAdvance();
                SCOPED_TRACE ("U+" + juce::String::toHexString ((int) c));
                const auto shape = outline (font, c);
                const auto bounds = shape.getBounds();
                ASSERT_FALSE (shape.isEmpty());
                // Any bounds other than the box's show that a real glyph was drawn.
                EXPECT_NE (bounds, box.getBounds());
                // A full-size glyph between this face's ascent and descent.
                EXPECT_GT (bounds.getHeight(), 0.5f * font.getHeight());
                // Top and bottom are checked against this face's ascent and descent with a 0.01
                // margin, so a borrowed glyph may not spill out of the line the embedded face
                // defines.
                EXPECT_GE (bounds.getY(), -font.getAscent() - 0.01f);
                EXPECT_LE (bounds.getBottom(), font.getDescent() + 0.01f);
                // The glyph starts at x = 0, so its right edge roughly equals its advance; at
                // height 20 the advance and the ink edge may differ by up to 5 units.
                EXPECT_NEAR (font.getStringWidthFloat (juce::String::charToString (c)), bounds.getRight(), 0.25f * font.getHeight())
                    << "advances by its own width";
                // Compared with every earlier shape for this face; two characters with the same
                // bounds and the same path would mean one stands in for the other.
                for (const auto& earlier : shapes)
                    EXPECT_FALSE (earlier.getBounds() == bounds && earlier.toString() == shape.toString()) << "a shape of its own";
                shapes.push_back (shape);
            }
    }
}

TEST (FallbackTypeface, TextTheEmbeddedFaceHasIsMeasuredAndDrawnByItUnchanged)
{
    uirig::ThemeScope scope;
    juce::String text;
    // Every printable ASCII character from space to tilde, 95 in all, followed by the Latin-1
    // letters and the editor's symbols.
    for (juce::juce_wchar c = 0x20; c < 0x7F; ++c)
        text += juce::String::charToString (c);
    text += juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xbc\xc3\x9f\xc2\xb0")) + ui::fonts::symbolsInUse();

    for (const auto& font : everyFont())
    {
        SCOPED_TRACE (nameOf (font));
        auto& wrapper = wrapperOf (font);
        auto& embedded = *wrapper.getEmbedded();
        EXPECT_EQ (wrapper.getName(), embedded.getName());
        EXPECT_EQ (wrapper.getStyle(), embedded.getStyle());
        EXPECT_EQ (wrapper.getAscent(), embedded.getAscent());
        // Exact equality is expected, not closeness: for text the embedded face covers, the
        // wrapper must pass through its numbers unchanged.
        EXPECT_EQ (wrapper.getStringWidth (text), embedded.getStringWidth (text));

        juce::Array<int> glyphs, embeddedGlyphs;
        juce::Array<float> offsets, embeddedOffsets;
        wrapper.getGlyphPositions (text, glyphs, offsets);
        embedded.getGlyphPositions (text, embeddedGlyphs, embeddedOffsets);
        EXPECT_EQ (glyphs, embeddedGlyphs);
        EXPECT_EQ (offsets, embeddedOffsets);
        // Outlines are compared as path strings, so even a rescaled or shifted glyph would fail.
        for (const auto glyph : glyphs)
        {
            juce::Path mine, theirs;
            wrapper.getOutlineForGlyph (glyph, mine);
            embedded.getOutlineForGlyph (glyph, theirs);
            EXPECT_EQ (mine.toString(), theirs.toString()) << glyph;
        }

        // Around a borrowed character the embedded stretches keep their own
        // advances, and the line's width is the sum of its parts.
        const juce::String before ("Pad "), after (" A7");
        // "Pad " is four characters, so the ideograph sits at index 4, followed by " A7", for
        // eight characters in all.
        const auto mixed = before + cjkName.substring (0, 1) + after;
        juce::Array<int> mixedGlyphs;
        juce::Array<float> mixedOffsets;
        wrapper.getGlyphPositions (mixed, mixedGlyphs, mixedOffsets);
        ASSERT_EQ (mixedGlyphs.size(), mixed.length());
        // A borrowed glyph's number is firstBorrowedGlyph plus its code point, which keeps
        // borrowed numbers clear of the embedded face's own.
        EXPECT_EQ (mixedGlyphs[4], FallbackTypeface::firstBorrowedGlyph + (int) cjkName[0]);
        const auto borrowedWidth = wrapper.getStringWidth (cjkName.substring (0, 1));
        // The borrowed glyph starts where the embedded face alone would end "Pad ".
        EXPECT_FLOAT_EQ (mixedOffsets[4], embedded.getStringWidth (before));
        EXPECT_FLOAT_EQ (mixedOffsets[5], mixedOffsets[4] + borrowedWidth);
        // The offsets run one entry past the last glyph, and that final entry is the end of the
        // line, which must equal the measured width.
        EXPECT_FLOAT_EQ (mixedOffsets.getLast(), wrapper.getStringWidth (mixed));
        EXPECT_FLOAT_EQ (wrapper.getStringWidth (mixed),
                         embedded.getStringWidth (before) + borrowedWidth + embedded.getStringWidth (after));
    }
}

TEST (FallbackTypeface, TheSystemIsAskedOnTheMessageThreadOnly)
{
    uirig::ThemeScope scope;
    const auto font = ui::fonts::legend (20.0f, false);
    auto& wrapper = wrapperOf (font);
    // An ideograph no test has drawn yet: off the message thread it is not
    // looked up, and draws as the box until the message thread has asked.
    const auto ideograph = juce::String::charToString ((juce::juce_wchar) 0x9F8D);
    juce::Array<int> elsewhere;
    // The lookup runs on a fresh thread and is joined before checking. This has to come before the
    // call below, because once that call has asked the system, the character is no longer unknown.
    std::thread ([&] {
        juce::Array<float> offsets;
        wrapper.getGlyphPositions (ideograph, elsewhere, offsets);
    }).join();
    ASSERT_EQ (elsewhere.size(), 1);
    // A glyph number below the borrowed range means the character was not borrowed and is drawn as
    // the box.
    EXPECT_LT (elsewhere[0], FallbackTypeface::firstBorrowedGlyph);

    juce::Array<int> here;
    juce::Array<float> offsets;
    // The same request from the test's own thread, the message thread here, does trigger the
    // lookup, so the borrowed glyph appears.
    wrapper.getGlyphPositions (ideograph, here, offsets);
    ASSERT_EQ (here.size(), 1);
    EXPECT_EQ (here[0], FallbackTypeface::firstBorrowedGlyph + 0x9F8D);
}

} // namespace fallback_typeface_test

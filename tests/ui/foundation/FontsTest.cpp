/*
 * Checks the typefaces that a theme scope embeds, and how the theme's font helpers and
 * look-and-feel pick among their four slots by family, weight, widget size and theme. Glyph
 * coverage is tested by laying single characters out as paths and comparing them with the box each
 * face draws for a private-use character. One set of characters comes from the editor's symbol
 * list; the other comes from a scan that decodes the string literals in the source folders.
 * Further tests check the triangle glyphs' shapes, that right-to-left names stay unshaped in step
 * with the README, and that unreadable font data is rejected. Each test opens its own ThemeScope,
 * and every font helper reads the slots that scope holds.
 */
#include "support/BuildPaths.h"
#include "ui/UiRig.h"

#include "UIFonts.h"

#include <cctype>
#include <set>
#include <string>

namespace fonts_test
{

namespace
{
// Draws text and returns how many pixels it inked.
int inkedPixels (const juce::Font& font, const juce::String& text)
{
    // White text is drawn centred in a 200 by 60 image; only pixels with alpha above 64 of 255 are
    // counted, so faint anti-aliased edges add little.
    const auto image = uirig::renderWith (200, 60, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, 0, 0, 200, 60, juce::Justification::centred);
    });
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 64 ? 1 : 0;
    return count;
}

// Baseline at y = 0: ink above it has negative y.
juce::Path outline (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}
} // namespace

TEST (Fonts, TheFourEmbeddedTypefacesLoadWithTheirNames)
{
    uirig::ThemeScope scope;
    const auto& slots = scope.typefaces->slots;
    for (const auto& typeface : slots)
        ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (slots[0]->getName(), "Barlow Condensed");
    EXPECT_EQ (slots[0]->getStyle(), "Medium");
    EXPECT_EQ (slots[1]->getStyle(), "SemiBold");
    EXPECT_EQ (slots[2]->getName(), "IBM Plex Mono");
    EXPECT_EQ (slots[2]->getStyle(), "Regular");
    EXPECT_EQ (slots[3]->getStyle(), "Medium");

    // Legend uses slot 1 when bold and slot 0 otherwise; the bold readout uses slot 3.
    EXPECT_EQ (ui::fonts::legend (13.0f, true).getTypefacePtr(), slots[1]);
    EXPECT_EQ (ui::fonts::legend (13.0f, false).getTypefacePtr(), slots[0]);
    EXPECT_EQ (ui::fonts::readout (14.0f, true).getTypefacePtr(), slots[3]);
    EXPECT_FLOAT_EQ (ui::fonts::readout (14.0f, false).getHeight(), 14.0f);

    const auto engraved = ui::fonts::engraved (13.0f, true);
    const auto legend = ui::fonts::legend (13.0f, true);
    EXPECT_EQ (engraved.getTypefacePtr(), legend.getTypefacePtr());
    EXPECT_FLOAT_EQ (engraved.getHeight(), legend.getHeight());
    // Engraved is the bold legend with extra kerning of 0.08, a fraction of the height added
    // between letters, while the plain legend has none.
    EXPECT_FLOAT_EQ (engraved.getExtraKerningFactor(), 0.08f);
    EXPECT_FLOAT_EQ (legend.getExtraKerningFactor(), 0.0f);
}

TEST (Fonts, EverySymbolTheEditorDrawsHasARealGlyph)
{
    uirig::ThemeScope scope;
    // The box a font draws for a character it lacks.
    for (const auto& font : { ui::fonts::legend (20.0f, false), ui::fonts::legend (20.0f, true),
                              ui::fonts::readout (20.0f, false), ui::fonts::readout (20.0f, true) })
    {
        // The private-use character's outline serves as this face's missing-glyph box; a symbol
        // matching its bounds counts as absent.
        const auto missing = outline (font, (juce::juce_wchar) 0xE000).getBounds();
        for (auto t = ui::fonts::symbolsInUse().getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            const auto shape = outline (font, c);
            EXPECT_FALSE (shape.isEmpty()) << font.getTypefaceName() << " " << font.getTypefaceStyle() << " U+" << std::hex << (int) c;
            EXPECT_NE (shape.getBounds(), missing) << font.getTypefaceName() << " " << font.getTypefaceStyle() << " U+" << std::hex << (int) c;
        }
    }
    // The arrow draws as an arrow: wider than tall, inked.
    const auto arrow = outline (ui::fonts::legend (20.0f, true), 0x2192).getBounds();
    // An empty or boxed arrow would not be wider than it is tall.
    EXPECT_GT (arrow.getWidth(), arrow.getHeight());
}

TEST (Fonts, TheTrianglesPointTheirWayAndStandAsTallAsTheCapitals)
{
    uirig::ThemeScope scope;
    for (const auto& font : { ui::fonts::legend (20.0f, false), ui::fonts::legend (20.0f, true),
                              ui::fonts::readout (20.0f, false), ui::fonts::readout (20.0f, true) })
    {
        SCOPED_TRACE (font.getTypefaceName() + " " + font.getTypefaceStyle());
        // The capital H sets the reference height and baseline for the triangles.
        const auto capital = outline (font, 'H').getBounds();
        const auto left = outline (font, 0x25C0), right = outline (font, 0x25B6);
        const auto small = outline (font, 0x25B8), down = outline (font, 0x25BE);
        // Height and bottom edge must each be within 10% of the capital's height.
        EXPECT_NEAR (left.getBounds().getHeight(), capital.getHeight(), 0.1f * capital.getHeight());
        EXPECT_NEAR (left.getBounds().getBottom(), capital.getBottom(), 0.1f * capital.getHeight()) << "on the baseline";
        // The small variant must stay under 80% of the capital height, so it reads as smaller.
        EXPECT_LT (small.getBounds().getHeight(), 0.8f * capital.getHeight());

        // Which way each points: its tip is where a thin slice still holds ink.
        const auto l = left.getBounds(), r = right.getBounds(), s = small.getBounds(), d = down.getBounds();
        // A probe 5% in from the left edge at mid-height is inside only if the shape's tip is
        // there; for a 10-unit-wide triangle the probe sits 0.5 units in. The probe near the
        // top-left corner must be outside, which rules out a filled box.
        EXPECT_TRUE (left.contains (l.getX() + 0.05f * l.getWidth(), l.getCentreY()));
        EXPECT_FALSE (left.contains (l.getX() + 0.05f * l.getWidth(), l.getY() + 0.1f * l.getHeight()));
        EXPECT_TRUE (right.contains (r.getRight() - 0.05f * r.getWidth(), r.getCentreY()));
        EXPECT_TRUE (small.contains (s.getRight() - 0.05f * s.getWidth(), s.getCentreY()));
        // The downward triangle's tip is at the bottom centre, while a point near the bottom-left
        // corner stays empty.
        EXPECT_TRUE (down.contains (d.getCentreX(), d.getBottom() - 0.05f * d.getHeight()));
        EXPECT_FALSE (down.contains (d.getX() + 0.1f * d.getWidth(), d.getBottom() - 0.1f * d.getHeight()));

        // Inline in text they take room of their own, like a letter.
        EXPECT_GT (font.getStringWidthFloat (juce::String (juce::CharPointer_UTF8 ("A\xe2\x97\x80 \xe2\x96\xb6" "B"))),
                   font.getStringWidthFloat ("A B") + 0.8f * l.getWidth());
    }
}

namespace
{
// Every character beyond ASCII in the string literals of the sources the
// editor shows text from (escaped UTF-8 bytes decoded), comments left out.
std::set<juce::juce_wchar> symbolsInSourceTexts()
{
    std::set<juce::juce_wchar> found;
    const juce::File root (testsupport::buildPath ("source"));
    // Searched recursively in each listed source folder, for .cpp and .h files.
    for (const auto& folder : { "src/ui", "src/params", "src/fx", "src/matrix", "src/state", "src/engine" })
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto text = file.loadFileAsString().toStdString();
            for (size_t i = 0; i < text.size(); ++i)
            {
                // Jumps to the line's end; at the end of the file find gives npos, which the check
                // at the bottom of the loop catches before the loop's increment.
                if (text.compare (i, 2, "//") == 0)
                    i = text.find ('\n', i);
                else if (text.compare (i, 2, "/*") == 0)
                {
                    i = text.find ("*/", i + 2);
                    if (i != std::string::npos)
                        ++i;
                }
                else if (text[i] == '\'' && i + 2 < text.size())
                    i += text[i + 1] == '\\' ? 3u : 2u; // a character literal such as '"'
                else if (text[i] == '"')
                {
                    std::string bytes;
                    // Collects the literal's raw bytes up to the closing quote, undoing escapes on
                    // the way.
                    for (++i; i < text.size() && text[i] != '"'; ++i)
                    {
                        if (text[i] != '\\')
                            bytes += text[i];
                        else if (i + 1 < text.size() && text[i + 1] == 'x')
                        {
                            size_t end = i + 2;
                            // Reads at most two hex digits after \x, so "\x41" yields the byte
                            // 0x41 and i ends on the last digit.
                            while (end < text.size() && std::isxdigit ((unsigned char) text[end]) && end < i + 4)
                                ++end;
                            bytes += (char) std::stoi (text.substr (i + 2, end - i - 2), nullptr, 16);
                            i = end - 1;
                        }
                        else
                            bytes += text[++i];
                    }
                    // The bytes of adjacent escapes are decoded together as UTF-8, so a multi-byte
                    // sequence becomes one code point; only code points above 0x7F are kept.
                    const auto decoded = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
                    for (auto t = decoded.getCharPointer(); ! t.isEmpty();)
                        if (const auto c = t.getAndAdvance(); c > 0x7F)
                            found.insert (c);
                }
                // Stops the scan of this file once a comment runs to its end, since stepping past
                // npos would wrap to zero.
                if (i == std::string::npos)
                    break;
            }
        }
    return found;
}
} // namespace

TEST (Fonts, EveryCharacterInTheSourcesTextsHasARealGlyphInEveryFont)
{
    uirig::ThemeScope scope;
    const auto symbols = symbolsInSourceTexts();
    const auto hasTriangles = symbols.count (0x25C0) > 0 && symbols.count (0x25B6) > 0;
    // If the scan misses these known characters, the scanner itself is broken and the loop below
    // proves nothing.
    EXPECT_TRUE (hasTriangles) << "the scan found the effects page's move buttons";
    for (const auto& font : { ui::fonts::legend (20.0f, false), ui::fonts::legend (20.0f, true),
                              ui::fonts::readout (20.0f, false), ui::fonts::readout (20.0f, true) })
    {
        const auto missing = outline (font, (juce::juce_wchar) 0xE000).getBounds();
        for (const auto c : symbols)
        {
            if (c == 0x00A0 || c == 0x2009 || c == 0x202F)
                continue; // spaces draw nothing by design
            const auto shape = outline (font, c);
            EXPECT_FALSE (shape.isEmpty()) << font.getTypefaceName() << " " << font.getTypefaceStyle() << " U+" << std::hex << (int) c;
            EXPECT_NE (shape.getBounds(), missing) << font.getTypefaceName() << " " << font.getTypefaceStyle() << " U+" << std::hex << (int) c;
        }
    }
}

// The framework we build on lays text out without shaping: an Arabic or a
// Hebrew name is drawn letter by letter in the order typed, left to right,
// each letter in the form it has alone, so Arabic letters do not join. The
// README says so among what the instrument does not do; should the framework
// ever shape such text, this fails and the README line goes.
TEST (Fonts, RightToLeftNamesAreDrawnUnshapedAsTheReadmeSays)
{
    uirig::ThemeScope scope;
    const auto font = ui::fonts::legend (30.0f, false);
    const juce::String arabic (juce::CharPointer_UTF8 ("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"));  // salam
    const juce::String hebrew (juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")); // shalom
    for (const auto& name : { arabic, hebrew })
    {
        SCOPED_TRACE (name.toStdString());
        juce::GlyphArrangement word;
        word.addLineOfText (font, name, 10.0f, 40.0f);
        // One glyph per character means no letters were merged or substituted.
        ASSERT_EQ (word.getNumGlyphs(), name.length());
        for (int i = 0; i < word.getNumGlyphs(); ++i)
        {
            EXPECT_EQ (word.getGlyph (i).getCharacter(), name[i]) << "one glyph a letter, in the order typed";
            if (i > 0)
            {
                // Each glyph's left edge lies right of the one before, so the line runs left to
                // right in typed order.
                EXPECT_GT (word.getGlyph (i).getLeft(), word.getGlyph (i - 1).getLeft()) << "left to right";
            }
        }

        // The name as drawn, and its letters drawn one at a time where the
        // name put them: the same picture, so no letter took a joined form.
        const auto drawn = uirig::renderWith (200, 60, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            // Drawn from the same origin, x 10 and baseline 40, as the arrangement above, so each
            // letter's position matches.
            g.drawSingleLineText (name, 10, 40);
        });
        const auto oneByOne = uirig::renderWith (200, 60, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            for (int i = 0; i < word.getNumGlyphs(); ++i)
            {
                juce::GlyphArrangement letter;
                // Each letter is laid out alone at the left edge the whole name gave it, so it
                // takes its isolated form.
                letter.addLineOfText (font, juce::String::charToString (name[i]), word.getGlyph (i).getLeft(), 40.0f);
                letter.draw (g);
            }
        });
        EXPECT_GT (uirig::inkedPixels (drawn), 100);
        // Over 100 inked pixels shows that something was drawn; zero differing pixels shows the
        // joined and the one-at-a-time pictures are identical.
        EXPECT_EQ (uirig::differingPixels (drawn, oneByOne), 0);
    }

    const auto readme = juce::File (testsupport::buildPath ("source")).getChildFile ("README.md").loadFileAsString();
    const auto start = readme.indexOf ("## What it does not do");
    ASSERT_GE (start, 0);
    // Joins wrapped lines indented by two spaces, so a phrase split across lines in the README
    // still matches.
    const auto section = readme.substring (start).replace ("\n  ", " ");
    for (const auto* words : { "Arabic", "Hebrew", "right to left", "unjoined" })
        EXPECT_TRUE (section.contains (words)) << words;
}

TEST (Fonts, DataThatIsNoFontFallsBackToTheDefaultTypeface)
{
    const char garbage[] = "this is not a TrueType font, only text of some length";
    EXPECT_EQ (ui::fonts::typefaceFromData (garbage, sizeof (garbage)), nullptr);
    EXPECT_EQ (ui::fonts::typefaceFromData (nullptr, 0), nullptr);
    // Only the first 200 bytes of a real font are given, too few for the font's tables.
    EXPECT_EQ (ui::fonts::typefaceFromData (UIFonts::BarlowCondensedMedium_ttf, 200), nullptr) << "truncated";
    juce::MemoryBlock damaged (UIFonts::BarlowCondensedMedium_ttf, (size_t) UIFonts::BarlowCondensedMedium_ttfSize);
    // In the TrueType layout the table directory follows a 12-byte header, and each table record
    // holds a tag, a checksum and then a big-endian offset; byte 20 is the offset's high byte, so
    // 0x7F there points far beyond the data.
    static_cast<char*> (damaged.getData())[12 + 8] = (char) 0x7F; // first table's offset far past the end
    EXPECT_EQ (ui::fonts::typefaceFromData (damaged.getData(), damaged.getSize()), nullptr) << "damaged directory";
    // The same data whole and undamaged must load, so the failures above come from the damage and
    // not from the loader.
    EXPECT_NE (ui::fonts::typefaceFromData (UIFonts::BarlowCondensedMedium_ttf, (size_t) UIFonts::BarlowCondensedMedium_ttfSize), nullptr);

    // A look-and-feel asked for the default sans-serif while the embedded
    // data is unusable still hands out a typeface that draws.
    uirig::ThemeScope scope;
    auto saved = scope.typefaces->slots[0];
    // Emptying slot 0 imitates unusable embedded data; it is restored afterwards because later
    // tests in the process use the same slots.
    scope.typefaces->slots[0] = nullptr;
    const auto fallback = ui::fonts::legend (20.0f, false);
    EXPECT_GT (inkedPixels (fallback, "Decay"), 50);
    EXPECT_NE (scope.look.getTypefaceForFont (juce::Font (20.0f)), nullptr);
    scope.typefaces->slots[0] = saved;
    // The framework cached the stand-in for the default sans-serif: later
    // fonts of that name would draw with it.
    juce::Typeface::clearTypefaceCache();
}

TEST (LookAndFeelFonts, DefaultFamiliesMapToTheEmbeddedFaces)
{
    uirig::ThemeScope scope;
    auto& look = scope.look;
    const auto& slots = scope.typefaces->slots;
    auto sans = [] (const char* style) { return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, 14.0f); };
    auto mono = [] (const char* style) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), style, 14.0f); };

    // Bold and Bold Italic map to the bold slot, while SemiBold counts as regular here.
    EXPECT_EQ (look.getTypefaceForFont (sans ("Bold")), slots[1]);
    EXPECT_EQ (look.getTypefaceForFont (sans ("Bold Italic")), slots[1]);
    EXPECT_EQ (look.getTypefaceForFont (sans ("SemiBold")), slots[0]);
    EXPECT_EQ (look.getTypefaceForFont (sans ("Regular")), slots[0]);
    EXPECT_EQ (look.getTypefaceForFont (mono ("Bold")), slots[3]);
    EXPECT_EQ (look.getTypefaceForFont (mono ("Regular")), slots[2]);
    // A family the look-and-feel does not map is not served by either legend slot.
    const auto other = look.getTypefaceForFont (juce::Font ("DejaVu Sans", "Regular", 14.0f));
    EXPECT_NE (other, slots[0]);
    EXPECT_NE (other, slots[1]);
}

TEST (LookAndFeelFonts, SizesFollowTheWidgetAndTheTheme)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        auto& look = scope.look;
        const bool vintage = theme == ui::ThemeName::Vintage;
        SCOPED_TRACE (vintage ? "vintage" : "night");

        juce::ComboBox narrow, wide;
        // Widths 59 and 60 sit on each side of the combo box threshold: below 60 the size depends
        // on the theme, and from 60 up it is 14.5 in both.
        narrow.setSize (59, 20);
        wide.setSize (60, 20);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (narrow).getHeight(), vintage ? 13.0f : 12.5f);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (wide).getHeight(), 14.5f);

        juce::TextButton button;
        // A 20-pixel button gets the theme's small size, and a 30-pixel one gets 15 with the
        // engraved kerning.
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), vintage ? 13.0f : 12.0f);
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getHeight(), 15.0f);
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.08f);
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 16.0f);

        juce::Slider slider;
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
        const auto wideBox = look.readoutFontFor (slider);
        // The narrower, shorter text box checks the other branch of readoutFontFor; in the night
        // theme it also switches to the bold legend slot.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 63, 10);
        const auto narrowBox = look.readoutFontFor (slider);
        if (vintage)
        {
            EXPECT_EQ (wideBox.getTypefacePtr(), scope.typefaces->slots[3]);
            EXPECT_FLOAT_EQ (narrowBox.getHeight(), 14.0f);
        }
        else
        {
            EXPECT_EQ (wideBox.getTypefacePtr(), scope.typefaces->slots[2]);
            EXPECT_NEAR (wideBox.getHeight(), 12.48f, 1e-4);
            EXPECT_EQ (narrowBox.getTypefacePtr(), scope.typefaces->slots[1]);
            EXPECT_FLOAT_EQ (narrowBox.getHeight(), 10.0f);
        }
    }
}

} // namespace fonts_test

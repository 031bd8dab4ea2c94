/*
 * Checks the editor's fonts: that the four embedded typefaces load under their names and styles,
 * that the font helpers and the look-and-feel hand out the right one of those four slots at the
 * right size, and that every symbol the editor draws has a glyph of its own. Each test opens a
 * ThemeScope first, which loads the faces into scope.typefaces->slots and applies a theme. The two
 * helpers turn a font into something countable: the pixels its drawn text inks, or the outline of
 * one glyph.
 */
#include "UiRig.h"

#include "UIFonts.h"

namespace
{
// Draws text and returns how many pixels it inked.
int inkedPixels (const juce::Font& font, const juce::String& text)
{
    // White text centred in a 200 x 60 image, so at most 12000 pixels can count.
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

juce::Path outline (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    // The glyph is laid out at the origin with its baseline at y 0, so the bounds of two outlines
    // compare directly; a character with no shape gives an empty path.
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

    // With true, legend takes slot 1 (SemiBold) and with false slot 0 (Medium); readout with true
    // takes slot 3, and with false keeps the 14 px height asked for.
    EXPECT_EQ (ui::fonts::legend (13.0f, true).getTypefacePtr(), slots[1]);
    EXPECT_EQ (ui::fonts::legend (13.0f, false).getTypefacePtr(), slots[0]);
    EXPECT_EQ (ui::fonts::readout (14.0f, true).getTypefacePtr(), slots[3]);
    EXPECT_FLOAT_EQ (ui::fonts::readout (14.0f, false).getHeight(), 14.0f);

    const auto engraved = ui::fonts::engraved (13.0f, true);
    const auto legend = ui::fonts::legend (13.0f, true);
    // engraved shares legend's face and height and differs only by 0.08 of extra kerning, which
    // legend leaves at 0.
    EXPECT_EQ (engraved.getTypefacePtr(), legend.getTypefacePtr());
    EXPECT_FLOAT_EQ (engraved.getHeight(), legend.getHeight());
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
        // The missing-glyph box is measured once per font, and every symbol's outline must then
        // have other bounds.
        const auto missing = outline (font, (juce::juce_wchar) 0xE000).getBounds();
        // getAndAdvance reads one whole code point per step, so a symbol of several bytes is
        // tested as one character; the loop stops at the string's terminator.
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
    EXPECT_GT (arrow.getWidth(), arrow.getHeight());
}

TEST (Fonts, DataThatIsNoFontFallsBackToTheDefaultTypeface)
{
    const char garbage[] = "this is not a TrueType font, only text of some length";
    EXPECT_EQ (ui::fonts::typefaceFromData (garbage, sizeof (garbage)), nullptr);
    EXPECT_EQ (ui::fonts::typefaceFromData (nullptr, 0), nullptr);
    // Only the first 200 bytes of a real font: the header is there, but its tables run past the
    // data.
    EXPECT_EQ (ui::fonts::typefaceFromData (UIFonts::BarlowCondensedMedium_ttf, 200), nullptr) << "truncated";
    juce::MemoryBlock damaged (UIFonts::BarlowCondensedMedium_ttf, (size_t) UIFonts::BarlowCondensedMedium_ttfSize);
    // A TrueType directory starts with a 12-byte header, and each table record holds a 4-byte tag
    // and a 4-byte checksum before its big-endian offset, so byte 20 is that offset's top byte and
    // the offset becomes at least 0x7F000000.
    static_cast<char*> (damaged.getData())[12 + 8] = (char) 0x7F; // first table's offset far past the end
    EXPECT_EQ (ui::fonts::typefaceFromData (damaged.getData(), damaged.getSize()), nullptr) << "damaged directory";
    // The same data, whole and undamaged, does load, so each refusal above comes from its damage
    // alone.
    EXPECT_NE (ui::fonts::typefaceFromData (UIFonts::BarlowCondensedMedium_ttf, (size_t) UIFonts::BarlowCondensedMedium_ttfSize), nullptr);

    // A look-and-feel asked for the default sans-serif while the embedded
    // data is unusable still hands out a typeface that draws.
    uirig::ThemeScope scope;
    // Slot 0 is emptied for the rest of the test and restored at its end; the checks in between
    // are EXPECTs, which never return early, so the restore is reached.
    auto saved = scope.typefaces->slots[0];
    scope.typefaces->slots[0] = nullptr;
    const auto fallback = ui::fonts::legend (20.0f, false);
    // More than 50 inked pixels in "Decay" means the fallback draws text and not nothing.
    EXPECT_GT (inkedPixels (fallback, "Decay"), 50);
    EXPECT_NE (scope.look.getTypefaceForFont (juce::Font (20.0f)), nullptr);
    scope.typefaces->slots[0] = saved;
}

TEST (LookAndFeelFonts, DefaultFamiliesMapToTheEmbeddedFaces)
{
    uirig::ThemeScope scope;
    auto& look = scope.look;
    const auto& slots = scope.typefaces->slots;
    auto sans = [] (const char* style) { return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, 14.0f); };
    auto mono = [] (const char* style) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), style, 14.0f); };

    // Bold and Bold Italic take slot 1, while SemiBold, like Regular, takes slot 0.
    EXPECT_EQ (look.getTypefaceForFont (sans ("Bold")), slots[1]);
    EXPECT_EQ (look.getTypefaceForFont (sans ("Bold Italic")), slots[1]);
    EXPECT_EQ (look.getTypefaceForFont (sans ("SemiBold")), slots[0]);
    EXPECT_EQ (look.getTypefaceForFont (sans ("Regular")), slots[0]);
    EXPECT_EQ (look.getTypefaceForFont (mono ("Bold")), slots[3]);
    EXPECT_EQ (look.getTypefaceForFont (mono ("Regular")), slots[2]);
    // A family other than the two defaults is not given either embedded sans face.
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
        narrow.setSize (59, 20);
        wide.setSize (60, 20);
        // The widths 59 and 60 straddle the step: the narrower box gets the theme's smaller size
        // (12.5 Night, 13 Vintage), while the wider one gets 14.5 in both themes.
        EXPECT_FLOAT_EQ (look.getComboBoxFont (narrow).getHeight(), vintage ? 13.0f : 12.5f);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (wide).getHeight(), 14.5f);

        juce::TextButton button;
        // A 20 px button gets 12 in Night and 13 in Vintage; a 30 px one gets 15 in both, with the
        // same 0.08 kerning as engraved.
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), vintage ? 13.0f : 12.0f);
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getHeight(), 15.0f);
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.08f);
        // The popup menu's size does not depend on the theme.
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 16.0f);

        juce::Slider slider;
        // The two text boxes differ in both width (64 against 63) and height (16 against 10).
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
        const auto wideBox = look.readoutFontFor (slider);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 63, 10);
        const auto narrowBox = look.readoutFontFor (slider);
        // Vintage gives the wide box slot 3 and the narrow one 14 px; Night gives the wide box
        // slot 2 at 12.48 px and the narrow one slot 1 at 10 px, the narrow box's own height.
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

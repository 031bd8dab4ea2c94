/*
 * Checks shared drawing helpers by rendering into offscreen images: the display window's inner
 * area, greying of controls in each theme, glow and shadow of display text, and the header plate's
 * Vintage and Night forms. Each test holds a ThemeScope and clears any vintage character it
 * installs, since theme and character are global.
 */
#include "ui/UiRig.h"

#include "ui/foundation/Drawing.h"
#include "ui/panel/OrvoEditor.h"

namespace drawing_test
{

TEST (Drawing, DisplayWindowGlassAndGreying)
{
    uirig::ThemeScope scope;
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    // A 10 x 4 window at (5, 5) leaves 6 x 0 at (7, 7): 2 px off each side, the height stopping at
    // zero.
    EXPECT_EQ (ui::drawLcd (g, { 5.0f, 5.0f, 10.0f, 4.0f }, true), juce::Rectangle<float> (7.0f, 7.0f, 6.0f, 0.0f));
    // An unlit 3 px square collapses to its centre point (1.5, 1.5).
    EXPECT_EQ (ui::drawLcd (g, { 0.0f, 0.0f, 3.0f, 3.0f }, false), juce::Rectangle<float> (1.5f, 1.5f, 0.0f, 0.0f));

    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    parent.setEnabled (false);
    child.setAlpha (0.8f);
    ui::setGreyed (child, true);
    // Greying is skipped while an ancestor is disabled, so the alpha set by hand stays.
    EXPECT_FLOAT_EQ (child.getAlpha(), 0.8f) << "inside a disabled parent nothing changes";

    parent.setEnabled (true);
    child.setEnabled (false);
    ui::setGreyed (child, false);
    // Ungreying re-enables the child and restores full alpha.
    EXPECT_TRUE (child.isEnabled());
    EXPECT_FLOAT_EQ (child.getAlpha(), 1.0f);

    ui::setGreyed (child, true);
    EXPECT_FALSE (child.isEnabled());
    EXPECT_NEAR (child.getAlpha(), 0.3f, 0.01f);

    OrvoEditor::installVintageCharacter();
    ui::setTheme (ui::ThemeName::Vintage);
    ui::setGreyed (child, false);
    // Ungreyed first, so the greying is applied afresh under Vintage.
    ui::setGreyed (child, true);
    EXPECT_NEAR (child.getAlpha(), 0.5f, 0.01f) << "Vintage greys to half";
    ui::setVintageCharacter (nullptr);
}

TEST (Drawing, DisplayTextGlowsOnDarkGlassAndLevelZeroDrawsNothing)
{
    uirig::ThemeScope scope;
    const auto font = ui::fonts::readout (20.0f, true);
    auto text = [&] (float level, bool lit) {
        return uirig::renderWith (120, 40, [&] (juce::Graphics& g) {
            ui::drawLcdText (g, "88", { 10.0f, 5.0f, 100.0f, 30.0f }, font, juce::Justification::centredLeft, 1.0f, level, lit);
        });
    };
    // Counts pixels with any coverage, so glow and shadow both raise the count.
    auto inked = [] (const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    // The same text drawn plainly in white is the baseline without glow or shadow.
    const int dark = inked (text (1.0f, false)), lit = inked (text (1.0f, true)), plainText = [&] {
        return inked (uirig::renderWith (120, 40, [&] (juce::Graphics& g) {
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawFittedText ("88", { 10, 5, 100, 30 }, juce::Justification::centredLeft, 1, 1.0f);
        }));
    }();
    EXPECT_GT (dark, lit) << "the glow spreads one pixel each way";
    EXPECT_GT (lit, plainText) << "the shadow sits one pixel down and right";
    EXPECT_EQ (inked (text (0.0f, false)), 0);
}

TEST (Drawing, HeaderPlateIsARuledNameInVintage)
{
    OrvoEditor::installVintageCharacter();
    uirig::ThemeScope scope (ui::ThemeName::Vintage);
    const auto plateColour = juce::Colour (0xFFE2B173);
    const auto vintage = uirig::renderWith (200, 24, [&] (juce::Graphics& g) {
        ui::drawHeaderPlate (g, { 0.0f, 0.0f, 200.0f, 24.0f }, "Exciter", plateColour);
    });
    // No pixel within 4 of the plate colour at alpha 0xE6: Vintage draws no filled plate.
    EXPECT_EQ (uirig::countNear (vintage, plateColour.withAlpha ((juce::uint8) 0xE6), 4), 0);
    EXPECT_EQ (vintage.getPixelAt (3, 23).getAlpha(), 0) << "inset 6 px";
    EXPECT_GT (vintage.getPixelAt (100, 23).getAlpha(), 200) << "the rule";

    ui::setTheme (ui::ThemeName::Night);
    const auto night = uirig::renderWith (200, 24, [&] (juce::Graphics& g) {
        ui::drawHeaderPlate (g, { 0.0f, 0.0f, 200.0f, 24.0f }, "Exciter", plateColour);
    });
    EXPECT_GT (night.getPixelAt (10, 12).getAlpha(), 200) << "a filled plate";
    ui::setVintageCharacter (nullptr);
}

} // namespace drawing_test

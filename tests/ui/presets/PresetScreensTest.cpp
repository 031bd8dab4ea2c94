// The preset bar and the open browser drawn in each theme, as the panel
// holds them: the images go to /tmp/presets-<theme>-*.png for a look, and
// the test checks what a player must see in them.

#include "ui/panel/OrvoEditor.h"
#include "ui/presets/PresetBarRig.h"

using namespace presetbarrig;


class PresetScreens : public BarFixture, public ::testing::WithParamInterface<ui::ThemeName>
{
};

TEST_P (PresetScreens, TheBarAndTheOpenBrowserShowTheCurrentPresetInEveryTheme)
{
    const auto themeName = GetParam();
    if (themeName == ui::ThemeName::Vintage)
        OrvoEditor::installVintageCharacter();
    ui::setTheme (themeName);
    theme.look.applyPalette();
    ui::setVintageCharacter (nullptr);
    const auto& p = ui::palette();
    const auto label = ui::themeSettingText (themeName);

    writePreset ("My Warm Pad", "pads");
    writePreset ("Odd One", "");
    build();
    bar->load (1); // Nylon

    // A stand-in for the panel: the bar in the header, the browser on top.
    juce::Component panel;
    panel.setLookAndFeel (&theme.look);
    panel.setSize (1280, 560);
    panel.addAndMakeVisible (*bar);
    bar->setBounds (386, 15, 290, 26);
    auto& browser = bar->getBrowser();
    panel.addChildComponent (browser);
    browser.setBounds (panel.getLocalBounds());
    browser.setCard ({ 386, 52, 660, 440 });

    const auto barImage = uirig::render (*bar, p.background, 2.0f);
    uirig::savePng (barImage, "presets-" + label + "-bar.png");
    // The name is drawn: ink of the plate's text colour inside the plate.
    const auto ink = themeName == ui::ThemeName::Vintage ? p.lcdInkDark : p.text;
    EXPECT_GT (uirig::countNear (barImage, ink, 40, { 14, 6, 300, 40 }), 40) << label;

    bar->openBrowser();
    ASSERT_TRUE (browser.isVisible());
    const auto image = uirig::render (panel, p.background);
    uirig::savePng (image, "presets-" + label + "-browser.png");
    panel.setLookAndFeel (nullptr);

    // The card is the theme's background; Nylon's row is marked as current.
    EXPECT_GT (uirig::countNear (image, p.background, 3, { 390, 460, 8, 20 }), 100) << label;
    const auto mark = themeName == ui::ThemeName::Vintage ? p.keyDown : p.accent;
    const auto list = browser.factoryList->getBounds();
    EXPECT_GT (uirig::countNear (image, mark, 30, list), 1000) << label << ": the current row";
    // The page behind is dimmed outside the card.
    EXPECT_NE (image.getPixelAt (100, 300), p.background) << label;
    panel.removeChildComponent (&browser);
}

INSTANTIATE_TEST_SUITE_P (Themes, PresetScreens,
                          ::testing::Values (ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage));

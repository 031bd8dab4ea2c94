/*
 * Builds the instrument's editor on the shared editor shell. beforeTheShell runs inside the
 * shell's constructor argument list, so the Vintage adjustment, the knob style and the help switch
 * are in place before the base class or any member is built. The shell gets a factory that makes
 * each OrvoPanel with the shared preset-browser memory. The constructor body then applies the
 * saved theme and its palette, builds the first panel and sets up resizing.
 */
#include "ui/panel/OrvoEditor.h"

#include "plugin/OrvoProcessor.h"
#include "ui/foundation/EndCheeks.h"
#include "ui/foundation/PanelLookAndFeel.h"
#include "ui/foundation/UserSettings.h"
#include "ui/panel/OrvoPanel.h"

namespace
{
// What must hold before the shell's members exist: the Vintage character,
// the knob style and the help switch.
OrvoProcessor& beforeTheShell (OrvoProcessor& processor)
{
    OrvoEditor::withVintageCharacter (processor);
    ui::vintageKnob = true;
    ui::helpIsShown = ui::readHelpSetting (OrvoEditor::appName);
    return processor;
}

void vintageCharacter (ui::Palette& p)
{
    p.background = juce::Colour (0xFF121212);
    p.surface = juce::Colour (0xFF1B1B1B);
    p.outline = juce::Colour (0xFF6C6C6A);
    p.text = juce::Colour (0xFFF4F4F1);
    p.textDim = juce::Colour (0xFFD2D2CF);
    // Mixes the theme's own well colour 45% of the way towards the surface, so it must come after
    // surface is set above.
    p.fieldBackground = p.well.interpolatedWith (p.surface, 0.45f);
    p.ruled = true;
    p.greyedAlpha = 0.5f;
    p.lcdMenus = true;
    p.segmentedBars = true;
    p.lcdEditors = true;
}
} // namespace

void OrvoEditor::withVintageCharacter (OrvoProcessor&) { installVintageCharacter(); }

void OrvoEditor::installVintageCharacter()
{
    ui::setVintageCharacter (vintageCharacter);
    // Selecting Vintage again lets a palette already in use pick up the adjustment at once; any
    // other theme is left as it is.
    if (ui::themeInUse == ui::ThemeName::Vintage)
        ui::setTheme (ui::ThemeName::Vintage);
}

// The factory reads presetBrowserMemory, a member built after the base class, so it must not run
// before the body; createPanel below is where the body first uses it.
OrvoEditor::OrvoEditor (OrvoProcessor& owner)
    : ui::EditorShell (beforeTheShell (owner), appName, owner.view.scale,
                       [this, &owner] { return std::make_unique<OrvoPanel> (owner, presetBrowserMemory); }),
      presetBrowserMemory (std::make_shared<ui::PresetBrowserMemory>())
{
    // The theme is chosen before the panel is built because the panel settles everything
    // theme-dependent at construction.
    ui::setTheme (ui::readThemeSetting (appName));
    getSharedLookAndFeel().applyPalette();
    createPanel();
    setResizable (true, true);
    updateSizeLimits();
    ui::useCabinetWood();
    ui::familyMenuHeadingsEverywhere() = true;
}

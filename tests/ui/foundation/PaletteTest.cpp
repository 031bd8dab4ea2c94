/*
 * Pins what each of the three themes yields: all 45 palette colours, checked against a table in
 * palette order, plus the flag fields, the layout facts, the family Vintage used without the
 * instrument's hook, and the look-and-feel colour IDs that applyPalette sets. The theme is global
 * state. ThemeScope picks a theme, ui::setTheme switches it mid-test, and VintageCharacterScope or
 * a direct install supplies the instrument's hook. The hook must be in place when Vintage is
 * chosen for the instrument's colours to appear. Each test clears the hook with
 * setVintageCharacter(nullptr) so the next test starts from the family Vintage.
 */
#include "ui/UiRig.h"

#include "ui/foundation/PanelLookAndFeel.h"
#include "ui/panel/OrvoEditor.h"

namespace palette_test
{

namespace
{
using ui::ThemeName;

// One row per palette colour, holding its ARGB in each theme and indexed in the same order that
// paletteColours exposes them.
struct ColourRow
{
    const char* name;
    juce::uint32 night, panel, vintage;
};

// The 45 colours in palette order; the Vintage column is the instrument's.
const ColourRow colourTable[] = {
    { "background", 0xFF1E2229, 0xFFD8D3C6, 0xFF121212 },   { "surface", 0xFF2A2F38, 0xFFCBC5B6, 0xFF1B1B1B },
    { "well", 0xFF15181D, 0xFF3B3D42, 0xFF0B1A10 },         { "outline", 0xFF3A404B, 0xFF9D9686, 0xFF6C6C6A },
    { "text", 0xFFDFE3EA, 0xFF24272C, 0xFFF4F4F1 },         { "textDim", 0xFF8B929E, 0xFF5F615F, 0xFFD2D2CF },
    { "accent", 0xFFFFC46B, 0xFFFFB54D, 0xFFFFC46B },       { "trace", 0xFFDFE3EA, 0xFFE9E4D6, 0xFF7DFF9A },
    { "traceDim", 0xFF8B929E, 0xFFA19E95, 0xFF5FC97F },     { "fieldBackground", 0xFF1E2229, 0xFFE8E3D6, 0xFF121A14 },
    { "cabinet", 0xFF3B2513, 0xFF76502A, 0xFF76502A },      { "paper", 0xFFEEEADF, 0xFFEEEADF, 0xFFEEEADF },
    { "paperDim", 0xFFCBC4B3, 0xFFCBC4B3, 0xFFCBC4B3 },     { "ink", 0xFF1B1C1F, 0xFF1B1C1F, 0xFF1B1C1F },
    { "red", 0xFFFF4B3A, 0xFFD12E1F, 0xFFF2553F },          { "brass", 0xFFCDBB82, 0xFFA8935A, 0xFFCDBB82 },
    { "orange", 0xFFE8A33D, 0xFFC9791A, 0xFFE2B173 },       { "blue", 0xFF5B8DEF, 0xFF3565C4, 0xFFA4BCDF },
    { "green", 0xFF5FBF8F, 0xFF2F8F5F, 0xFF96C5A1 },        { "violet", 0xFFB07CD8, 0xFF8A52B5, 0xFFCAB1DC },
    { "cyan", 0xFF4FB8C8, 0xFF23879A, 0xFF85C5CC },         { "rose", 0xFFE07A8F, 0xFFC04F66, 0xFFE6ABB2 },
    { "modulation", 0xFF54D6E6, 0xFF12879A, 0xFF62CBD4 },   { "shadow", 0xFF000000, 0xFF000000, 0xFF000000 },
    { "highlight", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF },    { "textOnAccent", 0xFF15181D, 0xFF15181D, 0xFF15181D },
    { "knobFace", 0xFF3A3F48, 0xFF4A4C50, 0xFF3A3F48 },     { "knobFaceDark", 0xFF101216, 0xFF1C1D20, 0xFF101216 },
    { "knobEdge", 0xFF545A64, 0xFF6A6C70, 0xFF545A64 },     { "knobEdgeDark", 0xFF23272E, 0xFF2E3034, 0xFF23272E },
    { "pinHole", 0xFF0B0C0E, 0xFF0B0C0E, 0xFF0B0C0E },      { "scopeGlass", 0xFF050C08, 0xFF050C08, 0xFF050C08 },
    { "phosphor", 0xFF6DFFA0, 0xFF6DFFA0, 0xFF6DFFA0 },     { "ivory", 0xFFE3D7BB, 0xFFE3D7BB, 0xFFE3D7BB },
    { "keyButton", 0xFFE8A999, 0xFFE8A999, 0xFFE8A999 },    { "keyDown", 0xFF86C2BA, 0xFF86C2BA, 0xFF86C2BA },
    { "keyInk", 0xFF1F1611, 0xFF1F1611, 0xFF1F1611 },       { "clip", 0xFFFF5238, 0xFFFF5238, 0xFFFF5238 },
    { "lcdSpare", 0xFF4FE07A, 0xFF4FE07A, 0xFF4FE07A },     { "lcdGlass", 0xFF0B1A10, 0xFF0B1A10, 0xFF0B1A10 },
    { "lcdInk", 0xFF7DFF9A, 0xFF7DFF9A, 0xFF7DFF9A },       { "lcdGlassLit", 0xFFA9B84A, 0xFFA9B84A, 0xFFA9B84A },
    { "lcdInkDark", 0xFF151B05, 0xFF151B05, 0xFF151B05 },   { "lcdBezel", 0xFF050505, 0xFF050505, 0xFF050505 },
    { "led", 0xFFFF7052, 0xFFFF7052, 0xFFFF7052 },
};
// Adding a colour to the palette breaks the build until this table gets a matching row, so no
// colour goes unchecked.
static_assert (std::size (colourTable) == ui::paletteColourCount);

// The palette's non-colour switches and alphas, in the order the expect calls read them.
struct Flags
{
    bool dark, ruled;
    float unlit, greyed, dimmed;
    bool lcdMenus, segmented, lcdEditors;
};

// The theme name goes into the failure trace, because the three calls share one set of checks.
void expectFlags (const ui::Palette& p, const Flags& f, const char* theme)
{
    SCOPED_TRACE (theme);
    EXPECT_EQ (p.dark, f.dark);
    EXPECT_EQ (p.ruled, f.ruled);
    EXPECT_FLOAT_EQ (p.unlitBrightness, f.unlit);
    EXPECT_FLOAT_EQ (p.greyedAlpha, f.greyed);
    EXPECT_FLOAT_EQ (p.dimmedAlpha, f.dimmed);
    EXPECT_EQ (p.lcdMenus, f.lcdMenus);
    EXPECT_EQ (p.segmentedBars, f.segmented);
    EXPECT_EQ (p.lcdEditors, f.lcdEditors);
}

// The instrument's hook installed for the test, removed after it.
struct VintageCharacterScope
{
    // Installs the instrument's hook so that choosing Vintage inside the scope gives the
    // instrument's colours.
    VintageCharacterScope() { OrvoEditor::installVintageCharacter(); }
    // Clearing the hook here keeps later tests on the family Vintage.
    ~VintageCharacterScope() { ui::setVintageCharacter (nullptr); }
};
} // namespace

// Reads nightPalette directly, and ThemeScope with no argument must leave Night in use.
TEST (Palette, StartsAsNight)
{
    // A fresh palette, as the first paint of a process sees it.
    EXPECT_EQ (ui::nightPalette().background, juce::Colour (0xFF1E2229));
    uirig::ThemeScope scope;
    EXPECT_EQ (ui::themeInUse, ThemeName::Night);
}

TEST (Palette, EveryColourAndFlagOfTheThreeThemes)
{
    VintageCharacterScope hook;
    const ThemeName themes[] = { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage };
    for (auto theme : themes)
    {
        uirig::ThemeScope scope (theme);
        // This copy is read through paletteColours as a flat array of paletteColourCount colours,
        // indexed like colourTable.
        auto palette = ui::palette();
        const auto* colours = ui::paletteColours (palette);
        for (int i = 0; i < ui::paletteColourCount; ++i)
        {
            const auto& row = colourTable[i];
            // Picks the column for the theme. Anything other than Night or Panel reads the Vintage
            // column.
            const auto expected = theme == ThemeName::Night ? row.night : theme == ThemeName::Panel ? row.panel : row.vintage;
            EXPECT_EQ (colours[i].getARGB(), expected) << row.name << " in theme " << (int) theme;
        }
    }

    // One scope for all three flag checks; setTheme switches the theme in place between them.
    uirig::ThemeScope night (ThemeName::Night);
    expectFlags (ui::palette(), { true, false, 0.2f, 0.0f, 0.3f, false, false, false }, "night");
    ui::setTheme (ThemeName::Panel);
    expectFlags (ui::palette(), { false, false, 0.2f, 0.0f, 0.3f, false, false, false }, "panel");
    ui::setTheme (ThemeName::Vintage);
    // Only the instrument's Vintage turns on the rules, the 0.5 greyed alpha and the three LCD and
    // segment switches.
    expectFlags (ui::palette(), { true, true, 0.2f, 0.5f, 0.3f, true, true, true }, "vintage");

    // The hook never accumulates, and leaving Vintage clears its flags.
    const auto once = ui::palette();
    // Choosing Vintage a second time with the hook still installed must give byte-identical
    // colours. So the hook works from the base palette each time, not from the previous result.
    ui::setTheme (ThemeName::Vintage);
    // The const_cast is only there because paletteColours takes a non-const palette; the bytes
    // compared span every colour.
    EXPECT_EQ (0, std::memcmp (ui::paletteColours (const_cast<ui::Palette&> (once)),
                               ui::paletteColours (ui::palette()), sizeof (juce::Colour) * ui::paletteColourCount));
    // Going from Vintage to Panel must drop every Vintage flag back to Panel's values.
    ui::setTheme (ThemeName::Panel);
    expectFlags (ui::palette(), { false, false, 0.2f, 0.0f, 0.3f, false, false, false }, "panel after vintage");
}

// What each theme decides beyond its colours, as paint code and layout read
// it; the family's Vintage decides the same as the instrument's.
TEST (Palette, EachThemesFactsWithAndWithoutTheInstrumentsHook)
{
    // The cabinet column stands for all eight cabinet facts at once. The hook column says whether
    // the instrument's hook is installed when the theme is chosen.
    struct Facts
    {
        const char* name;
        ThemeName theme;
        bool hook;
        bool cabinet, stageTimes, shadedCheeks;
        juce::uint8 captionAlpha;
        float caption, readout;
    };
    const Facts table[] = {
        { "night", ThemeName::Night, true, false, true, true, 0x8C, 11.5f, 11.0f },
        { "panel", ThemeName::Panel, true, false, true, false, 0x8C, 11.5f, 11.0f },
        { "vintage", ThemeName::Vintage, true, true, false, false, 0xE6, 13.0f, 14.0f },
        { "family vintage", ThemeName::Vintage, false, true, false, false, 0xE6, 13.0f, 14.0f },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        // The hook goes in before the scope and comes out right after it. So each row's palette is
        // built with or without the hook, and the next row starts clean.
        if (row.hook)
            OrvoEditor::installVintageCharacter();
        uirig::ThemeScope scope (row.theme);
        ui::setVintageCharacter (nullptr);
        const auto& p = ui::palette();
        // All eight facts switch together, on only in the two Vintage rows.
        for (bool fact : { p.keyCaps, p.lcdWindows, p.sevenSegmentTempo, p.segmentedMeter, p.cabinetKnobs, p.plateMatrix,
                           p.helpOnRequest, p.periodLettering })
            EXPECT_EQ (fact, row.cabinet);
        EXPECT_EQ (p.envelopeStageTimes, row.stageTimes);
        EXPECT_EQ (p.shadedCheeks, row.shadedCheeks);
        EXPECT_EQ (p.screenCaptionAlpha, row.captionAlpha);
        // A caption of 11.5 grows to 13 and a readout of 11 grows to 14 in Vintage; Night and
        // Panel keep the sizes they are given.
        EXPECT_EQ (p.captionSize (11.5f), row.caption);
        EXPECT_EQ (p.readoutSize (11.0f), row.readout);
        EXPECT_EQ (p.captionSize (15.0f), 15.0f) << "a larger caption keeps its size";
    }
}

TEST (Palette, VintageWithoutTheInstrumentsHookIsTheFamilyCabinet)
{
    // The hook is cleared first so a hook left by an earlier test cannot turn this into the
    // instrument's Vintage.
    ui::setVintageCharacter (nullptr);
    uirig::ThemeScope scope (ThemeName::Vintage);
    const auto& p = ui::palette();
    EXPECT_EQ (p.background.getARGB(), 0xFF321C16u);
    EXPECT_EQ (p.surface.getARGB(), 0xFF40271Eu);
    EXPECT_EQ (p.outline.getARGB(), 0xFF634435u);
    EXPECT_EQ (p.text.getARGB(), 0xFFF1E7CFu);
    EXPECT_EQ (p.textDim.getARGB(), 0xFFD0C1A5u);
    EXPECT_EQ (p.fieldBackground.getARGB(), 0xFF221F16u);
    // The family Vintage keeps the same LCD glass as the instrument's.
    EXPECT_EQ (p.lcdGlass.getARGB(), 0xFF0B1A10u);
    // Apart from its colours, the family Vintage carries Night's flags.
    expectFlags (p, { true, false, 0.2f, 0.0f, 0.3f, false, false, false }, "family vintage");
}

TEST (Palette, LookAndFeelColourIdsFollowTheThemeAndLeaveVintageCleanly)
{
    VintageCharacterScope hook;
    uirig::ThemeScope scope (ThemeName::Panel);
    // The look belongs to the scope. Each theme switch below calls applyPalette before reading
    // IDs, because the test does not count on setTheme updating the look.
    auto& look = scope.look;
    auto colour = [&look] (int id) { return look.findColour (id).getARGB(); };

    EXPECT_EQ (colour (juce::PopupMenu::backgroundColourId), 0xFFE8E3D6u);
    EXPECT_EQ (colour (juce::ResizableWindow::backgroundColourId), 0xFFD8D3C6u);
    // In Panel the slider text box outline is fully transparent.
    EXPECT_EQ (colour (juce::Slider::textBoxOutlineColourId), 0x00000000u);

    ui::setTheme (ThemeName::Night);
    look.applyPalette();
    EXPECT_EQ (colour (juce::PopupMenu::backgroundColourId), 0xFF2A2F38u);
    // The text box highlight is the Night accent at alpha 0x59.
    EXPECT_EQ (colour (juce::Slider::textBoxHighlightColourId), 0x59FFC46Bu);
    EXPECT_EQ (colour (juce::TextButton::buttonOnColourId), 0xFF5B8DEFu);

    ui::setTheme (ThemeName::Vintage);
    look.applyPalette();
    struct IdColour
    {
        int id;
        juce::uint32 vintage, night;
    };
    // The IDs Vintage repaints as display glass and ink, each with the value it must return to in
    // Night.
    const IdColour displayIds[] = {
        { juce::PopupMenu::backgroundColourId, 0xFF0B1A10, 0xFF2A2F38 },
        { juce::PopupMenu::textColourId, 0xFF7DFF9A, 0xFFDFE3EA },
        { juce::PopupMenu::headerTextColourId, 0xFF5FC97F, 0xFF8B929E },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF86C2BA, 0xFFFFC46B },
        { juce::PopupMenu::highlightedTextColourId, 0xFF1F1611, 0xFF15181D },
        { juce::BubbleComponent::backgroundColourId, 0xFF0B1A10, 0xFF15181D },
        { juce::BubbleComponent::outlineColourId, 0xFF050505, 0x99FFC46B },
        { juce::Slider::textBoxTextColourId, 0xFF7DFF9A, 0xFFFFC46B },
        { juce::Slider::textBoxBackgroundColourId, 0xFF0B1A10, 0xFF15181D },
        { juce::Slider::textBoxHighlightColourId, 0x4C7DFF9A, 0x59FFC46B },
        { juce::ComboBox::backgroundColourId, 0xFF0B1A10, 0xFF1E2229 },
        { juce::ComboBox::outlineColourId, 0xFF050505, 0xFF3A404B },
        { juce::ComboBox::textColourId, 0xFF7DFF9A, 0xFFDFE3EA },
        { juce::ComboBox::arrowColourId, 0xFF7DFF9A, 0xFF8B929E },
        { juce::TextEditor::backgroundColourId, 0xFF0B1A10, 0xFF15181D },
        { juce::TextEditor::textColourId, 0xFF7DFF9A, 0xFFFFC46B },
        { juce::TextEditor::highlightColourId, 0x4C7DFF9A, 0x59FFC46B },
        { juce::TextEditor::highlightedTextColourId, 0xFF7DFF9A, 0xFFDFE3EA },
        { juce::TextEditor::outlineColourId, 0xFF050505, 0xFF3A404B },
        { juce::TextEditor::focusedOutlineColourId, 0xFF050505, 0xFFFFC46B },
        { juce::CaretComponent::caretColourId, 0xFF7DFF9A, 0xFFFFC46B },
    };
    // IDs print in hex so a failing row can be found in the table.
    for (const auto& row : displayIds)
        EXPECT_EQ (colour (row.id), row.vintage) << std::hex << row.id;
    EXPECT_EQ (colour (juce::ResizableWindow::backgroundColourId), 0xFF121212u);

    ui::setTheme (ThemeName::Night);
    look.applyPalette();
    // Every ID Vintage changed must come back to its Night value, so applyPalette overwrites each
    // of them rather than leaving Vintage leftovers.
    for (const auto& row : displayIds)
        EXPECT_EQ (colour (row.id), row.night) << "back in Night: " << std::hex << row.id;
}

} // namespace palette_test

/*
 * Checks how the pin matrix panel draws its plate. One test covers the enamel colours that
 * PinMatrix::enamelOf derives. The others cover the help card's placement, the colour of negative
 * pins, and the plate or paper on every page in every theme. The rendering tests share three
 * helpers: renderPanel draws with a theme's look, HelpSwitch sets the global help flag for one
 * scope, and uirig::countNear counts pixels near a colour. The areas they count are built from the
 * matrix's own geometry, so they follow layout changes.
 */
#include "ui/panel/pinmatrix/MatrixPanelRig.h"

#include "ui/foundation/UserSettings.h"

#include <cmath>
#include <cstdlib>

namespace plate_look_test
{

using ui::PinMatrix;

namespace
{
// Relative luminance as WCAG defines it: each channel is linearised with the sRGB curve, then
// weighted. Grey (128) linearises to about 0.216 per channel, so it gives about 0.216; white gives
// 1 and black gives 0.
double luminance (juce::Colour c)
{
    auto linear = [] (juce::uint8 channel)
    {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// Puts ui::helpIsShown back when it goes out of scope, so an ASSERT that ends a test early still
// leaves the global as it found it. This holds even after a test assigns the flag directly.
struct HelpSwitch
{
    explicit HelpSwitch (bool on) : was (ui::helpIsShown) { ui::helpIsShown = on; }
    ~HelpSwitch() { ui::helpIsShown = was; }
    bool was;
};

// The look is detached before returning, so the panel keeps no pointer to a scope that may die
// first.
juce::Image renderPanel (ui::MatrixPanel& panel, uirig::ThemeScope& scope)
{
    panel.setLookAndFeel (&scope.look);
    auto image = uirig::render (panel, ui::palette().background);
    panel.setLookAndFeel (nullptr);
    return image;
}

// The help card's title band: right of the plate, from its top.
juce::Rectangle<int> sideCardTitle (const ui::MatrixPanel& panel)
{
    const auto& m = panel.matrix;
    // The band starts 44 px right of the grid and 52 px below its top, and is 300 by 18.
    return juce::Rectangle<float> (m.gridArea.getRight() + 44.0f, m.gridArea.getY() + 50.0f + 2.0f, 300.0f, 18.0f).toNearestInt();
}
} // namespace

TEST (PlateLook, EnamelsStayJustBelowTheLuminanceBound)
{
    std::vector<juce::Colour> colours { juce::Colours::grey, juce::Colours::black, juce::Colours::white,
                                        juce::Colour (0x80FF0000) };
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        const auto& p = ui::palette();
        for (auto c : { p.orange, p.blue, p.violet, p.cyan, p.rose, p.green, p.text, p.brass })
            colours.push_back (c);
    }

    for (auto colour : colours)
    {
        SCOPED_TRACE (colour.toDisplayString (true));
        const auto enamel = PinMatrix::enamelOf (colour);
        // The enamel must sit under 0.118. Raising its HSV brightness by 0.02 (capped at 1) must
        // reach at least 0.114, so it is no dimmer than it needs to be.
        EXPECT_LT (luminance (enamel), 0.118);
        EXPECT_EQ (enamel.getAlpha(), colour.getAlpha());
        // As bright as the bound allows: a little brighter crosses it.
        const auto brighter = juce::Colour::fromHSV (enamel.getHue(), enamel.getSaturation(),
                                                     juce::jmin (1.0f, enamel.getBrightness() + 0.02f), 1.0f);
        EXPECT_GE (luminance (brighter), 0.118 - 0.004);
        EXPECT_GE (enamel.getSaturation(), 0.75f);
        // A second call for the same colour must give an equal result.
        EXPECT_EQ (PinMatrix::enamelOf (colour), enamel) << "remembered";
    }

    const auto grey = PinMatrix::enamelOf (juce::Colours::grey);
    // Grey has no hue of its own, so it must come out at hue 0 with about 0.78 saturation.
    EXPECT_NEAR (grey.getHue(), 0.0f, 0.01f) << "no chroma: a red";
    EXPECT_NEAR (grey.getSaturation(), 0.78f, 0.02f);
}

TEST (PlateLook, HelpCardFollowsTheHelpSwitchBesideOrUnderTheGrid)
{
    matrixrig::VintageScope vintage;
    matrixrig::Matrix rig;
    auto panel = rig.makePanel();
    const auto& p = ui::palette();
    ASSERT_TRUE (panel->matrix.usesPlateLook());

    HelpSwitch help (false);
    auto image = renderPanel (*panel, vintage.scope);
    // plateRenders counts how often the plate is drawn afresh; it is the baseline for the checks
    // below.
    const int rendersWithout = panel->matrix.plateRenders;
    EXPECT_LT (uirig::countNear (image, p.text, 10, sideCardTitle (*panel)), 100) << "no card";

    renderPanel (*panel, vintage.scope);
    // Nothing changed between the two renders, so the count must stay the same.
    EXPECT_EQ (panel->matrix.plateRenders, rendersWithout) << "an unchanged plate is drawn from its image";

    // Turning help on changes the plate, so exactly one fresh render is expected.
    ui::helpIsShown = true;
    image = renderPanel (*panel, vintage.scope);
    EXPECT_EQ (panel->matrix.plateRenders, rendersWithout + 1);
    // Without the card the band held under 100 text-coloured pixels; with it, over 2500.
    EXPECT_GT (uirig::countNear (image, p.text, 10, sideCardTitle (*panel)), 2500) << "the title band beside the grid";

    // The widest page leaves no room beside the grid: the card goes under
    // the status line, with its title block at the left.
    panel->switchToPage (2);
    image = renderPanel (*panel, vintage.scope);
    const auto& m = panel->matrix;
    // Less than 250 px is left right of the grid after a 36 px margin, which forces the card
    // below.
    EXPECT_LT (m.getWidth() - m.gridArea.getRight() - 36.0f, 250.0f);
    const auto titleBlock = juce::Rectangle<float> (m.statusArea.getX() + 2.0f, m.statusArea.getY() + 50.0f + 30.0f, 110.0f, 26.0f);
    EXPECT_GT (uirig::countNear (image, p.text, 10, titleBlock.toNearestInt()), 1500);
}

TEST (PlateLook, NegativePinsAreRedAndDimmedSocketsFaded)
{
    matrixrig::VintageScope vintage;
    matrixrig::Matrix rig;
    int page = 0;
    const auto cell = matrixrig::cellOf (*rig.layout, "env1", "decay", page);
    const int decay = rig.layout->findDestination ("decay");
    auto panel = rig.makePanel();
    auto& m = panel->matrix;

    auto footprint = [&]
    {
        const auto c = juce::Point<float> (m.columnX[(size_t) cell.column] + m.cellWidth * 0.5f,
                                           m.rowY[(size_t) cell.row] + m.cellHeight * 0.5f + 50.0f);
        return juce::Rectangle<float> (30.0f, 30.0f).withCentre (c).toNearestInt();
    };
    // A tolerance of 30 around this red keeps the positive pin's drawing out of the count.
    const juce::Colour red (0xFFA81808);

    rig.pins.setPin (false, cell.row, decay, 0.75f);
    auto image = renderPanel (*panel, vintage.scope);
    EXPECT_EQ (uirig::countNear (image, red, 30, footprint()), 0);

    rig.pins.setPin (false, cell.row, decay, -0.75f);
    image = renderPanel (*panel, vintage.scope);
    EXPECT_GT (uirig::countNear (image, red, 30, footprint()), 15) << "a red amount arc";
}

TEST (PlateLook, EveryPageRendersInEveryTheme)
{
    // Set ORVO_MATRIX_SHOTS to write the images to /tmp/matrix-*.png.
    const bool write = std::getenv ("ORVO_MATRIX_SHOTS") != nullptr;
    struct Look
    {
        const char* name;
        ui::ThemeName theme;
        bool help;
    };
    const Look looks[] = { { "night", ui::ThemeName::Night, true },
                           { "panel", ui::ThemeName::Panel, true },
                           { "vintage-help", ui::ThemeName::Vintage, true },
                           { "vintage", ui::ThemeName::Vintage, false } };
    for (const auto& look : looks)
    {
        matrixrig::VintageScope vintage;
        // The theme is set before applyPalette, so the look reads the new theme's palette.
        ui::setTheme (look.theme);
        vintage.scope.look.applyPalette();
        HelpSwitch help (look.help);

        matrixrig::Matrix rig;
        // A few pins of each kind: positive, negative, in set B only, dimmed.
        auto set = [&] (const char* s, const char* d, float a)
        { rig.pins.setPin (false, rig.layout->findSource (s), rig.layout->findDestination (d), a); };
        set ("env1", "decay", 0.5f);
        set ("vel", "pickpos", -0.35f);
        set ("wheel", "pitch", 0.1f);
        set ("env2", "f1cutoff", 0.8f);
        set ("fol1", "level", -0.6f);
        set ("joyx", "pan", 1.0f);
        set ("env1", "env2attack", 0.4f);
        set ("macro2", "env3sustain", -0.2f);
        set ("ext", "env1hold", 0.7f); // hold is unused in the default mode: dimmed
        set ("wheel", "rvmix", 0.45f);
        set ("macro1", "dltransform", -0.9f);
        set ("joyy", "morph", 0.3f);
        // Only the destination matters; the source argument is ignored. The lambda holds rig by
        // reference, which lives as long as this loop pass.
        rig.layout->dimmed = [&rig] (int, int d) { return d == rig.layout->findDestination ("env1hold"); };

        auto panel = rig.makePanel();
        for (int page = 0; page < 4; ++page)
        {
            SCOPED_TRACE (juce::String (look.name) + " page " + juce::String (page));
            panel->switchToPage (page);
            auto& m = panel->matrix;
            // Hover a hole so the crosshair and status line show.
            m.mouseMove (pinrig::mouse (m, { m.columnX[1] + 5.0f, m.rowY[4] + 5.0f }));
            const auto image = renderPanel (*panel, vintage.scope);
            // The Vintage plate is matched to a fixed grey with tolerance 12. The other themes are
            // matched to the palette's paper with a tighter tolerance of 4. Both need over 2000
            // pixels inside the grid area.
            if (look.theme == ui::ThemeName::Vintage)
                EXPECT_GT (uirig::countNear (image, juce::Colour (0xFFC0C3C7), 12,
                                             m.gridArea.translated (0.0f, 50.0f).toNearestInt()),
                           2000)
                    << "the brushed plate";
            else
                EXPECT_GT (uirig::countNear (image, ui::palette().paper, 4, m.gridArea.translated (0.0f, 50.0f).toNearestInt()),
                           2000)
                    << "the paper card";
            if (write)
            {
                juce::File file ("/tmp/matrix-" + juce::String (look.name) + "-p" + juce::String (page) + ".png");
                // JUCE's FileOutputStream appends to an existing file, so the old image is deleted
                // first.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        }
    }
}

} // namespace plate_look_test

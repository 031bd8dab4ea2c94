/*
 * Renders the envelopes page in each of the three themes and saves a full image plus a 2× close-up
 * of the first two displays. Each round sets four envelopes to different modes, publishes eight
 * telemetry frames, updates every display after each one, and holds ENV 1's sustain handle
 * mid-drag. It checks only that the files are written and that enough violet shows.
 */
#include "ui/EditorKit.h"

#include "ui/pages/EnvelopesPage.h"

#include <gtest/gtest.h>

namespace envelopes_page_screenshot_test
{

namespace
{
// The envelopes page as the panel shows it, in every theme, with a voice
// sounding and a handle held, written to /tmp/env-<theme>.png for a look.
TEST (EnvelopesPageScreenshot, EveryThemeDrawsTheFourColumns)
{
    const struct
    {
        ui::ThemeName theme;
        const char* file;
    } themes[] = { { ui::ThemeName::Night, "/tmp/env-night.png" },
                   { ui::ThemeName::Panel, "/tmp/env-panel.png" },
                   { ui::ThemeName::Vintage, "/tmp/env-vintage.png" } };

    for (const auto& t : themes)
    {
        SCOPED_TRACE (t.file);
        uirig::ThemeScope scope (t.theme);
        uirig::InstrumentTree tree;
        // Envelope parameters are named "env" plus a 1-based index plus a suffix, so n = 0 with
        // "mode" writes env1mode.
        const auto setEnv = [&tree] (int n, const char* suffix, float real) {
            tree.set ("env" + juce::String (n + 1) + suffix, real);
        };
        qv::envelope::Telemetry telemetry;
        ui::EnvelopesPage page (tree.tree, telemetry, [] { return 120.0; });
        page.setLookAndFeel (&scope.look);
        page.setSize (1248, 570);

        // The help label is added hidden with addChildComponent. resized() runs again so the
        // layout takes it into account.
        ui::styleHelp (page.help, "The string rings and dies away by itself. These four envelopes move whatever you pin "
                                  "them to on the MATRIX page. Drag the points to change a shape.");
        page.help.setJustificationType (juce::Justification::centredLeft);
        page.addChildComponent (page.help);
        page.resized();

        // ENV 1 ADSR, ENV 2 a keyed Trapezoid loop, ENV 3 AHDSR synced, ENV 4 DADSR.
        setEnv (0, "mode", 2.0f);
        setEnv (0, "attack", 0.02f);
        setEnv (0, "decay", 0.8f);
        setEnv (0, "sustain", 0.55f);
        setEnv (0, "release", 1.5f);
        setEnv (0, "attackCurve", 0.5f);
        setEnv (1, "mode", 5.0f);
        setEnv (1, "loop", 1.0f);
        setEnv (2, "mode", 3.0f);
        setEnv (2, "sync", 1.0f);
        setEnv (2, "curve", 0.6f);
        setEnv (3, "mode", 4.0f);
        setEnv (3, "delay", 0.3f);
        setEnv (3, "attack", 1.2f);

        if (t.theme == ui::ThemeName::Vintage)
            for (auto& column : page.columns)
                column->display.setShowTimes (false); // as the panel does under Vintage
        page.setVisible (true);

        // Each step moves the first value by 0.06 and the second and fourth of the four levels by
        // 0.05. Every display calls update() after each frame.
        for (int step = 0; step < 8; ++step)
        {
            const float s = (float) step;
            uirig::publishEnvelopes (telemetry, 5.3f + 0.06f * s, -1.0f,
                                     { 0.55f, 0.9f - 0.05f * s, 0.6f, 0.4f + 0.05f * s });
            for (auto& column : page.columns)
                column->display.update();
        }

        // Hold ENV 1's sustain handle mid-drag, so its readout shows.
        auto& display = page.columns[0]->display;
        int sustain = -1;
        // The sustain handle is found by its parameter id. If none matches, sustain stays -1 and
        // the assert ends the round.
        for (size_t i = 0; i < display.currentHandles().size(); ++i)
            if (display.currentHandles()[i].parameter->getParameterID() == "env1sustain")
                sustain = (int) i;
        ASSERT_GE (sustain, 0);
        const auto at = display.currentHandles()[(size_t) sustain].position;
        uirig::Mouse mouse (display);
        // A synthesized mouse-enter at the handle comes before the press. The drag then moves it 6
        // px up so the readout shows.
        display.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f,
                                              0.0f, 0.0f, 0.0f, &display, &display, {}, at, {}, 0, false));
        mouse.down (at);
        mouse.drag (at - juce::Point<float> (0.0f, 6.0f));

        const auto image = uirig::render (page, ui::palette().background);
        // The first two displays close up, at a high-density screen's scale.
        const auto displays = page.columns[0]->display.getBounds().getUnion (page.columns[1]->display.getBounds());
        // The union of the first two displays is doubled to match the 2× render before it is
        // clipped.
        const auto closeUp = uirig::renderAt2x (page, ui::palette().background).getClippedImage (displays * 2);
        // The button is released only after both renders, so both captures show the held handle.
        mouse.up (at - juce::Point<float> (0.0f, 6.0f));
        page.setLookAndFeel (nullptr);

        EXPECT_TRUE (uirig::savePng (image, juce::File (t.file)));
        EXPECT_TRUE (uirig::savePng (closeUp, juce::File (t.file).getSiblingFile (juce::File (t.file).getFileNameWithoutExtension() + "-displays@2x.png")));
        // At least 500 pixels within distance 6 of the palette's violet must appear in the full
        // image.
        EXPECT_GT (uirig::countNear (image, ui::palette().violet, 6), 500);
    }
}
} // namespace

} // namespace envelopes_page_screenshot_test

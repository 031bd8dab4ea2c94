// Starts the real standalone application on a screen of its own (an Xvfb
// display of 1920 x 1200) once per theme, saves what the window shows as a
// PNG and checks it as a player would see it: walnut cheeks, four brass
// screws, ENVELOPES, MATRIX, Perform and the preset browser over the
// keyboard (each saved as standalone-<theme>-<view>.png), and a THEME button
// that moves on to the next theme and saves it.

#include "support/BuildPaths.h"
#include "UiRig.h"

#include "state/UserFolders.h"
#include "WindowShots.h"
#include "ui/XScreen.h"
#include "ui/kit/OwnScreen.h"
#include "ui/foundation/UserSettings.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/OrvoPanel.h"
#include "ui/panel/PanelLayout.h"

#include <memory>

namespace standalone_screenshot_test
{

namespace
{
using uirig::toImage;
using uirig::waitFor;

constexpr int editorWidth = 1368, editorHeight = 1020;

juce::File settingsFile()
{
    return qv::userfolders::settingsFolder ("Quorvane", OrvoEditor::appName)
        .getChildFile (juce::String (OrvoEditor::appName) + ".settings");
}

juce::String savedTheme()
{
    return ui::openSettings (OrvoEditor::appName)->getValue ("theme");
}
} // namespace

TEST (StandaloneScreenshots, EachThemeOpensBetweenWalnutCheeksAndTheThemeButtonSavesTheNext)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    const juce::File shots (testsupport::buildPath ("screenshots"));
    shots.createDirectory();
    const windowshots::OwnSettings settings;

    struct Run
    {
        const char* theme;
        const char* next;
    };
    for (const auto& run : { Run { "night", "panel" }, Run { "panel", "vintage" }, Run { "vintage", "night" } })
    {
        SCOPED_TRACE (run.theme);
        ASSERT_TRUE (ui::writeSetting (OrvoEditor::appName, "theme", run.theme));

        uirig::ChildProgram standalone;
        ASSERT_TRUE (standalone.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + screen.name, app.getFullPathName() }));

        // Opened afresh per run: a loaded machine may refuse a connection for a moment.
        const auto opened = screen.connect();
        ASSERT_NE (opened, nullptr) << "the screen " << screen.name << " refused the connection";
        auto& display = *opened;
        xscreen::WindowArea window;
        ASSERT_TRUE (waitFor ([&] { return display.findWindow ("Orvo PL-7", window) && window.width >= editorWidth
                                           && window.height >= editorHeight; },
                              30000))
            << "the window did not open";
        // The editor sits at the bottom of the window, centred in its border.
        const int border = (window.width - editorWidth) / 2;
        const int left = border, top = window.height - border - editorHeight;
        ASSERT_GE (top, 0);

        // Walnut: red above green above blue, all down both cheeks. A loaded
        // machine may take a while to paint the first frame, so keep looking.
        juce::Image image;
        int brown = 0, samples = 0;
        auto cheeksAreWalnut = [&] {
            image = toImage (display.grab (window));
            const windowshots::CheekSamples cheeks (image, left, top, editorWidth, editorHeight);
            brown = cheeks.walnut;
            samples = cheeks.samples;
            return cheeks.mostlyWalnut();
        };
        EXPECT_TRUE (waitFor (cheeksAreWalnut, 30000)) << brown << " of " << samples << " cheek samples are walnut";
        juce::Thread::sleep (500); // the rest of the first frame
        image = toImage (display.grab (window));
        ASSERT_TRUE (image.isValid());

        const auto shot = shots.getChildFile (juce::String ("editor-") + run.theme + ".png");
        ASSERT_TRUE (uirig::savePng (image, shot));

        // Four brass screws, lighter than the wood a little below them.
        const struct { int x, y; } screws[] = { { left + 22, top + 22 }, { left + 22, top + editorHeight - 22 },
                                                 { left + editorWidth - 22, top + 22 },
                                                 { left + editorWidth - 22, top + editorHeight - 52 } };
        for (const auto& s : screws)
        {
            float brightest = 0.0f;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    brightest = juce::jmax (brightest, image.getPixelAt (s.x + dx, s.y + dy).getBrightness());
            const auto wood = image.getPixelAt (s.x, s.y + (s.y < top + 100 ? 40 : -40));
            EXPECT_GT (brightest, wood.getBrightness() + 0.1f) << "screw at " << s.x << "," << s.y;
        }

        // The THEME button moves on to the next theme and saves it at once. It is
        // clicked first: behind slow repaints (a sanitizer build) a click queued
        // after the views' clicks never reached it.
        windowshots::AppWindow shown (screen.name, "Orvo PL-7", editorHeight);
        ASSERT_TRUE (shown.opened);
        // The window is rebuilt in the next theme once the setting is saved:
        // wait for both, or the first views would be shot in the old theme.
        const windowshots::Places at;
        juce::Image before, themed;
        ASSERT_TRUE (shown.waitUntilDrawn (before));
        // The saved setting, not the picture, tells a lost click from a slow
        // rebuild: a second click on a window still rebuilding would skip a theme.
        for (int attempt = 0; attempt < 3 && savedTheme() != run.next; ++attempt)
            if (shown.click (at.theme))
                waitFor ([&] { return savedTheme() == run.next; }, 30000);
        EXPECT_EQ (savedTheme(), run.next);
        EXPECT_TRUE (shown.waitUntilDrawn (themed, [&] (const juce::Image& now) {
            return windowshots::differingShare (now, before, shown.inImage (at.sections)) > 0.02;
        })) << "THEME changed nothing";

        // ENVELOPES, MATRIX, Perform and the preset browser, as the window shows
        // them, in the theme the button moved on to.
        windowshots::Views views;
        windowshots::shootViews (shown, shots, juce::String ("standalone-") + run.next, views);
        if (HasFatalFailure())
        {
            standalone.kill();
            return;
        }
        // The standalone's own keyboard under the panel: white keys brighter than black ones.
        const auto keys = shown.inImage (PanelLayout::make (true).keyboard);
        float lightest = 0.0f, darkest = 1.0f;
        for (int x = keys.getX() + 4; x < keys.getRight() - 4; x += 3)
        {
            lightest = juce::jmax (lightest, views.envelopes.getPixelAt (x, keys.getBottom() - 8).getBrightness());
            darkest = juce::jmin (darkest, views.envelopes.getPixelAt (x, keys.getY() + 10).getBrightness());
        }
        EXPECT_GT (lightest, darkest + 0.3f) << "no keyboard under the panel";

        standalone.kill();
    }
    settingsFile().deleteFile();
}

} // namespace standalone_screenshot_test

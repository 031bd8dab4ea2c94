// The editor at its hosted size (1280 x 940, no on-screen keyboard) in a
// window of its own, as a plug-in host shows it: the panel host tool owns the
// processor the way a host does and runs on a screen of its own. One launch
// shows ENVELOPES, MATRIX, Perform and the preset browser in each theme in
// turn, the THEME button moving it on (hosted-<theme>-<view>.png).

#include "support/BuildPaths.h"
#include "UiRig.h"

#include "WindowShots.h"
#include "ui/foundation/UserSettings.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/PanelLayout.h"

namespace hosted_screenshot_test
{

TEST (HostedScreenshots, EachThemeShowsEveryViewAtTheHostedHeight)
{
    const juce::File host (testsupport::buildPath ("panelhost"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (host, screen); why.isNotEmpty())
        GTEST_SKIP() << why;
    const juce::File shots (testsupport::buildPath ("screenshots"));

    const windowshots::OwnSettings settings;
    ASSERT_TRUE (ui::writeSetting (OrvoEditor::appName, "theme", "night"));

    uirig::ChildProgram panelHost;
    ASSERT_TRUE (panelHost.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + screen.name, host.getFullPathName() }));
    windowshots::AppWindow app (screen.name, "Orvo PL-7 hosted", PanelLayout::hostedHeight);
    if (app.opened)
    {
        // The window is the editor and nothing more: no keyboard below the panel.
        EXPECT_EQ (app.window.width, windowshots::editorWidth);
        EXPECT_EQ (app.window.height, PanelLayout::hostedHeight);

        const windowshots::Places at;
        juce::Image lastTheme;
        for (const char* theme : { "night", "panel", "vintage" })
        {
            SCOPED_TRACE (theme);
            if (lastTheme.isValid())
            {
                // The THEME button rebuilds the panel in the next theme.
                juce::Image shown;
                ASSERT_TRUE (app.clickAndWait (at.theme, at.sections, lastTheme, shown)) << "THEME changed nothing";
                EXPECT_EQ (ui::openSettings (OrvoEditor::appName)->getValue ("theme"), theme);
            }
            windowshots::Views views;
            windowshots::shootViews (app, shots, juce::String ("hosted-") + theme, views);
            if (HasFatalFailure())
                break;
            lastTheme = views.envelopes;
        }
    }
    else
    {
        ADD_FAILURE() << "the host's window did not open";
    }
    panelHost.kill();
}

} // namespace hosted_screenshot_test

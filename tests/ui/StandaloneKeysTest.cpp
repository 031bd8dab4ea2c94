// Walks the real standalone application from its start through a failed
// preset save and back with the keyboard alone, each key sent through the
// window system (XTest) on a screen of its own with no window manager, as a
// player's keyboard sends it: no call reaches a component but through the
// window that has the window system's focus.
//
// Before, Tab did nothing until a click (the framework gave the keyboard
// focus to the window itself, from which Tab goes nowhere); and once the
// "Couldn't Save Preset" alert was dismissed, its pixels stayed on the
// editor and Escape no longer closed the browser: the editor's window never
// had the window system's focus back. Each view is saved as
// keys-<step>.png beside the other screenshots.

#include "support/BuildPaths.h"
#include "UiRig.h"

#include "WindowShots.h"
#include "ui/XScreen.h"
#include "ui/foundation/UserSettings.h"
#include "ui/kit/OwnScreen.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/PanelLayout.h"
#include "ui/panel/presets/SaveDialog.h"

namespace standalone_keys_test
{
namespace
{
using windowshots::differingShare;

constexpr int patience = 30000;
} // namespace

TEST (StandaloneKeys, TheKeysReachTheEditorAtStartAndAfterTheSaveAlertCloses)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    const juce::File shots (testsupport::buildPath ("screenshots"));
    shots.createDirectory();
    const windowshots::OwnSettings editorSettings;
    // The light theme, on which the closed windows' remains showed most.
    ui::writeSetting (OrvoEditor::appName, "theme", "panel");

    // A home of the test's own, where the preset folder cannot be made: a
    // file stands where it should be, so every save fails.
    const auto home = juce::File::createTempFile ("keys-home");
    ASSERT_TRUE (home.createDirectory());
    const auto data = home.getChildFile ("data");
    ASSERT_TRUE (data.getChildFile ("Quorvane").createDirectory());
    ASSERT_TRUE (data.getChildFile ("Quorvane").getChildFile ("Orvo PL-7").replaceWithText ("not a folder"));

    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;
    uirig::ChildProgram standalone;
    ASSERT_TRUE (standalone.start ({ "/usr/bin/env", "DISPLAY=" + screen.name, "HOME=" + home.getFullPathName(),
                                     "XDG_DATA_HOME=" + data.getFullPathName(), app.getFullPathName() }));

    const auto layout = PanelLayout::make (true);
    windowshots::AppWindow window (screen.name, "Orvo PL-7", layout.height, &standalone);
    ASSERT_TRUE (window.opened) << "the window did not open";
    const auto header = window.inImage (layout.title);
    const auto lists = window.inImage (layout.browserCard.reduced (16, 50));
    const auto keep = [&] (const juce::Image& image, const char* step) {
        EXPECT_TRUE (uirig::savePng (image, shots.getChildFile (juce::String ("keys-") + step + ".png"))) << step;
    };

    juce::Image start, moved, browser, alert, afterAlert, closed;
    ASSERT_TRUE (window.waitUntilDrawn (start)) << "the window was not drawn";
    keep (start, "start");

    // At start: Tab moves the ring along the title strip.
    ASSERT_TRUE (window.key ("Tab"));
    ASSERT_TRUE (window.waitUntilDrawn (moved, [&] (const juce::Image& now) {
        return differingShare (now, start, header) > 0.002;
    }, patience)) << "Tab at start changed nothing in the title strip";
    keep (moved, "tab");

    // Back to the name plate, and Return opens the browser over the panel.
    ASSERT_TRUE (window.key ("Tab", true));
    ASSERT_TRUE (window.key ("Return"));
    ASSERT_TRUE (window.waitUntilDrawn (browser, [&] (const juce::Image& now) {
        return differingShare (now, start, lists) > 0.2;
    }, patience)) << "Shift+Tab and Return opened no browser";
    keep (browser, "browser");

    // From the search field past both lists and the greyed Save to Save
    // As..., which opens the save dialog; Return there saves, and fails.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (window.key ("Tab"));
    ASSERT_TRUE (window.key ("Return"));
    ASSERT_TRUE (uirig::waitFor ([&] { return window.showsWindow (ui::SaveDialog::title.toStdString()); }, patience))
        << "Save As... opened no save dialog";
    ASSERT_TRUE (window.key ("Return"));
    const auto failure = ui::SaveDialog::failureTitle.toStdString();
    ASSERT_TRUE (uirig::waitFor ([&] { return window.showsWindow (failure); }, patience)) << "no alert said the save failed";
    ASSERT_TRUE (window.waitUntilDrawn (alert, [&] (const juce::Image& now) {
        return differingShare (now, browser, lists) > 0.05;
    }, patience));
    keep (alert, "alert");

    // OK: the alert goes, and nothing of it stays drawn over the lists.
    const auto focusAtAlert = window.focusedWindowName();
    ASSERT_TRUE (window.key ("Return"));
    ASSERT_TRUE (uirig::waitFor ([&] { return ! window.showsWindow (failure); }, patience))
        << "Return left the alert open; the keys went to \"" << focusAtAlert << "\"";
    // Painted over by the program itself: the window system's news of what
    // the alert uncovered may wait unread until the next key, so no look
    // here wakes the program first.
    const bool repainted = window.waitUntilDrawn (afterAlert, [&] (const juce::Image& now) {
        return differingShare (now, browser, lists) < 0.002;
    }, patience, windowshots::AppWindow::Wake::never);
    keep (afterAlert.isValid() ? afterAlert : window.grab(), "after-alert");
    EXPECT_TRUE (repainted) << "the alert stayed drawn over the browser";

    // Escape reaches the browser, which closes.
    ASSERT_TRUE (window.key ("Escape"));
    const bool escaped = window.waitUntilDrawn (closed, [&] (const juce::Image& now) {
        return differingShare (now, start, lists) < 0.01;
    }, patience);
    keep (closed.isValid() ? closed : window.grab(), "escape");
    EXPECT_TRUE (escaped) << "Escape after the alert did not close the browser";

    EXPECT_TRUE (standalone.isRunning());
    standalone.kill();
    home.deleteRecursively();
}
} // namespace standalone_keys_test

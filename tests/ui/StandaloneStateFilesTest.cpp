// Starts the real standalone application with a file it cannot load
// remembered as the last state file, and loads it as a user would: Options,
// "Load a saved state...", then Open on the file the dialog picked for them.
// The framework's holder opened a pipe on the message thread and waited for
// a writer for ever, the window frozen; a file that began as a saved state
// but held hostile markup was refused without a word and remembered as
// loaded. Now the application says why it did not load the file and goes
// on.

#include "support/BuildPaths.h"
#include "UiRig.h"
#include "WindowShots.h"

#include "state/HostileDocuments.h"
#include "state/SavedStateRig.h"
#include "ui/XScreen.h"
#include "ui/kit/OwnScreen.h"

#include <functional>

#include <sys/stat.h>

namespace standalone_state_files_test
{

namespace
{
constexpr int editorHeight = 1020;

/** Waits for a window whose name holds `title`; true with it in `found`.
    Each look first has the program that made `program` read its waiting
    events (xscreen::Display::nudge): the click that opens the window may
    wait unread in its queue. */
bool waitForWindow (xscreen::Display& display, unsigned long program, const std::string& title, xscreen::WindowArea& found,
                    int milliseconds)
{
    return uirig::waitFor ([&] {
        display.nudge (program);
        return display.findWindow (title, found);
    }, milliseconds);
}
} // namespace

TEST (StandaloneHostileFiles, AFileRememberedAsTheLastStateFileThatCannotBeLoadedIsRefusedWithAMessageAndTheWindowGoesOn)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;
    auto display = screen.connect();
    ASSERT_NE (display, nullptr);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> place;
    };
    const Case cases[] = {
        { "a pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a saved state's header before hostile markup",
          [] (const juce::File& f) {
              const auto block = staterig::blockOf (hostiledocuments::document (hostiledocuments::stateReader, "<?x?>y"));
              return f.replaceWithData (block.getData(), block.getSize());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto sent = home.getChildFile ("Sent.state");
        sent.deleteFile();
        ASSERT_TRUE (c.place (sent));
        const auto settings = juce::File ("~/.config").getChildFile ("Orvo PL-7.settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "lastStateFile");
        value->setAttribute ("val", sent.getFullPathName());
        ASSERT_TRUE (properties.writeTo (settings));

        uirig::ChildProgram process;
        ASSERT_TRUE (process.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + screen.name, app.getFullPathName() }));
        {
            windowshots::AppWindow window (screen.name, "Orvo PL-7", editorHeight, &process);
            ASSERT_TRUE (window.opened);
            juce::Image shot;
            ASSERT_TRUE (window.waitUntilDrawn (shot));
            const auto options = [&] { return display->click (window.window.x + 38, window.window.y + 14); };
            if (! options())
                GTEST_SKIP() << "no XTest to click with";

            // The menu opens under the pointer; its fourth line (after a
            // separator) loads a state. The menu takes no click in its first
            // quarter second; a click lost is given again, the menu first
            // opened again if it closed.
            const juce::Rectangle<int> menuLines (40, 52, 140, 12);
            const auto menuShown = [&] {
                display->nudge (window.window.id);
                return windowshots::differingShare (window.grab(), shot, menuLines) > 0.2;
            };
            xscreen::WindowArea dialog;
            bool opened = false;
            for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
            {
                if (attempt > 0 && ! menuShown())
                    options();
                if (! uirig::waitFor (menuShown, 10000))
                    continue;
                juce::Thread::sleep (400);
                display->click (window.window.x + 105, window.window.y + 76);
                opened = waitForWindow (*display, window.window.id, "Load a saved state", dialog, 10000);
            }
            ASSERT_TRUE (opened) << "the dialog did not open";

            // The dialog offers the file remembered; Open is at its bottom
            // right. A click given before the dialog was drawn is given again.
            xscreen::WindowArea alert;
            bool said = false;
            for (int attempt = 0; attempt < 3 && ! said; ++attempt)
            {
                juce::Image previous;
                uirig::waitFor ([&] {
                    auto now = uirig::toImage (display->grab (dialog));
                    const bool settled = previous.isValid() && windowshots::differingShare (now, previous, now.getBounds()) < 0.0005;
                    previous = now;
                    return settled && windowshots::looksPainted (now, now.getBounds());
                }, 20000);
                display->click (dialog.x + dialog.width - 52, dialog.y + dialog.height - 24);
                said = waitForWindow (*display, window.window.id, "Error whilst loading", alert, 10000);
            }
            EXPECT_TRUE (said) << "no word on the file";
            EXPECT_TRUE (process.isRunning());
        }
        process.kill();
        sent.deleteFile();
        settings.deleteFile();
    }
}

} // namespace standalone_state_files_test

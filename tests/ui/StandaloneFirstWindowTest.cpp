// Starts the real standalone application on screens of its own the size of
// a laptop's, of a common desktop's and of one too small for even the
// smallest editor, afresh and with a window scale saved, and looks where its
// first window lies. It opened at the design size plus its title bar,
// centred: on 1600 x 1000 its top, with OPTIONS and the close button, lay
// above the screen and its keyboard below it; on 1920 x 1080 it was still
// taller than the screen. Now the whole window is on the screen at the
// largest size that fits, a smaller size the player left is kept, and on the
// smallest screen the title bar is at the top. Where a window manager says
// what its taskbar leaves free, the window keeps to that: it was fitted to
// the whole screen, its keys or its title bar under the taskbar. Each first
// window is saved as first-window-<screen>.png beside the other screenshots.

#include "support/BuildPaths.h"
#include "UiRig.h"

#include "WindowShots.h"
#include "plugin/OrvoProcessor.h"
#include "ui/XScreen.h"
#include "ui/kit/OwnScreen.h"

namespace standalone_first_window_test
{

namespace
{
constexpr int designWidth = 1368;

juce::File standaloneSettings()
{
    return juce::File ("~/.config").getChildFile ("Orvo PL-7.settings");
}

/** Leaves a state saved with the window at `scale` where the application
    reads its last state from; no scale: no settings at all (a first start). */
bool prepareSettings (float scale)
{
    standaloneSettings().deleteFile();
    if (scale == 0.0f)
        return true;
    OrvoProcessor processor;
    processor.view.scale = scale;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", state.toBase64Encoding());
    return standaloneSettings().getParentDirectory().createDirectory().wasOk() && properties.writeTo (standaloneSettings());
}
} // namespace

TEST (StandaloneScreenshots, TheFirstWindowOpensWhollyOnItsScreenAtTheLargestSizeThatFitsAndKeepsASmallerOneChosen)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    const juce::File shots (testsupport::buildPath ("screenshots"));
    shots.createDirectory();
    const windowshots::OwnSettings editorSettings;

    struct Case
    {
        int width, height;
        float savedScale;   // 0: a first start
        int keptEditorWidth; // 0: the largest that fits
        juce::Rectangle<int> workArea; // what a window manager leaves free of its taskbar; empty: none said
    };
    const Case cases[] = {
        { 1600, 1000, 0.0f, 0, {} },
        { 1920, 1080, 0.0f, 0, {} },
        { 1920, 1080, 1.5f, 0, {} },   // saved on a larger screen
        { 1600, 1000, 0.8f, 1094, {} }, // chosen by resizing, and fits
        { 800, 600, 0.0f, 958, {} },   // too small even for the smallest editor
        { 1920, 1080, 0.0f, 0, { 0, 0, 1920, 1054 } }, // a taskbar at the bottom
        { 1600, 1000, 0.0f, 0, { 0, 26, 1600, 974 } }, // a taskbar at the top
    };
    for (const auto& c : cases)
    {
        const auto screenName = juce::String (c.width) + "x" + juce::String (c.height)
                                + (c.workArea.isEmpty() ? juce::String() : "-taskbar-" + juce::String (c.workArea.getY() > 0 ? "top" : "bottom"));
        SCOPED_TRACE (screenName + (c.savedScale > 0.0f ? " with scale " + juce::String (c.savedScale) + " saved" : " afresh"));
        uirig::OwnScreen screen (c.width, c.height);
        if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
            GTEST_SKIP() << why;
        ASSERT_TRUE (prepareSettings (c.savedScale));
        const auto display = screen.connect();
        ASSERT_NE (display, nullptr);
        const auto room = c.workArea.isEmpty() ? juce::Rectangle<int> (c.width, c.height) : c.workArea;
        if (! c.workArea.isEmpty())
        {
            ASSERT_TRUE (display->setRootCardinals ("_NET_WORKAREA", { room.getX(), room.getY(), room.getWidth(), room.getHeight() }));
        }

        uirig::ChildProgram standalone;
        ASSERT_TRUE (standalone.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + screen.name, app.getFullPathName() }));

        // The window is placed before it is shown, so the first one found is where it stays.
        xscreen::WindowArea window;
        juce::Image shot;
        ASSERT_TRUE (uirig::waitFor ([&] { return display->findWindow ("Orvo PL-7", window) && window.width > 300; }, 60000))
            << "the window did not open";
        // Only what lies on the screen can be grabbed.
        auto onScreen = window;
        onScreen.width = juce::jmin (window.width, c.width - juce::jmax (window.x, 0));
        onScreen.height = juce::jmin (window.height, c.height - juce::jmax (window.y, 0));
        EXPECT_TRUE (uirig::waitFor ([&] {
            shot = uirig::toImage (display->grab (onScreen));
            return windowshots::looksPainted (shot, shot.getBounds().reduced (0, shot.getHeight() / 4));
        }, 30000)) << "the window was not drawn";
        uirig::savePng (shot, shots.getChildFile ("first-window-" + screenName
                                                  + (c.savedScale > 0.0f ? "-saved" + juce::String (c.savedScale) : juce::String()) + ".png"));

        const juce::Rectangle<int> area (window.x, window.y, window.width, window.height);
        EXPECT_GE (window.x, room.getX()) << area.toString();
        EXPECT_GE (window.y, room.getY()) << area.toString() << ": the title bar above the screen or under the taskbar";
        // The editor keeps 4 px of border on either side.
        const int editorWidth = window.width - 8;
        if (c.keptEditorWidth == 958)
        {
            EXPECT_EQ (editorWidth, 958) << "the smallest editor";
            EXPECT_EQ (window.y, 0) << "the title bar at the top";
        }
        else
        {
            EXPECT_LE (area.getRight(), room.getRight()) << area.toString();
            EXPECT_LE (area.getBottom(), room.getBottom()) << area.toString() << ": the keyboard below the screen or under the taskbar";
            if (c.keptEditorWidth > 0)
            {
                EXPECT_EQ (editorWidth, c.keptEditorWidth);
            }
            else
            {
                EXPECT_TRUE (window.width == room.getWidth() || window.height == room.getHeight())
                    << area.toString() << ": not the largest size that fits";
            }
            EXPECT_LT (editorWidth, designWidth + 1);
        }
        EXPECT_TRUE (standalone.isRunning());
        standalone.kill();
    }
    standaloneSettings().deleteFile();
}

} // namespace standalone_first_window_test

// The area the desktop leaves free of its panels: what the window manager
// publishes on the root window of an X screen of the test's own, and what a
// window may use of each display with it.

#include "ui/EditorKit.h"

#include "ui/XScreen.h"
#include "ui/foundation/WorkArea.h"
#include "ui/kit/OwnScreen.h"

namespace work_area_test
{

TEST (WorkArea, TheFreeAreaIsTheDisplaysUserAreaLessWhatThePublishedAreaLeavesOut)
{
    juce::Displays::Display laptop {};
    laptop.totalArea = laptop.userArea = { 0, 0, 1920, 1080 };
    laptop.scale = 1.0;
    // A display right of it, its pixels at twice the density: 1280 x 720 logical, 2560 x 1440 physical.
    juce::Displays::Display dense {};
    dense.totalArea = dense.userArea = { 1920, 0, 1280, 720 };
    dense.topLeftPhysical = { 1920, 0 };
    dense.scale = 2.0;

    struct Case
    {
        const char* what;
        const juce::Displays::Display& display;
        std::optional<juce::Rectangle<int>> published;
        juce::Rectangle<int> free;
    };
    const Case cases[] = {
        { "nothing published", laptop, std::nullopt, { 0, 0, 1920, 1080 } },
        { "a taskbar at the bottom", laptop, juce::Rectangle<int> (0, 0, 1920, 1054), { 0, 0, 1920, 1054 } },
        { "a taskbar at the top", laptop, juce::Rectangle<int> (0, 26, 1920, 1054), { 0, 26, 1920, 1054 } },
        { "one area over both displays", laptop, juce::Rectangle<int> (0, 0, 4480, 1414), { 0, 0, 1920, 1080 } },
        { "an area on another display only", laptop, juce::Rectangle<int> (1920, 0, 2560, 1414), { 0, 0, 1920, 1080 } },
        { "the dense display's part of both", dense, juce::Rectangle<int> (0, 0, 4480, 1414), { 1920, 0, 1280, 707 } },
        { "a dense taskbar at the top", dense, juce::Rectangle<int> (1920, 52, 2560, 1388), { 1920, 26, 1280, 694 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ui::workarea::freeArea (c.display, c.published), c.free);
    }
}

TEST (DesktopWorkArea, TheWindowManagersWordIsReadForTheCurrentDesktopAndNonsenseIsRefused)
{
    uirig::OwnScreen screen (1920, 1080);
    if (! screen.started)
        GTEST_SKIP() << "no X server started";
    const auto display = screen.connect();
    ASSERT_NE (display, nullptr);

    // Xlib hands 32-bit numbers over in longs: 2^32 - 26 is what a negative 26 would be stored as.
    const long wrapped = 4294967270L;
    struct Case
    {
        const char* what;
        std::vector<long> workArea, currentDesktop;
        std::optional<juce::Rectangle<int>> read;
    };
    const Case cases[] = {
        { "no window manager", {}, {}, std::nullopt },
        { "a taskbar at the bottom", { 0, 0, 1920, 1054 }, {}, juce::Rectangle<int> (0, 0, 1920, 1054) },
        { "the second of two desktops", { 0, 0, 1920, 1054, 0, 30, 1920, 1050 }, { 1 }, juce::Rectangle<int> (0, 30, 1920, 1050) },
        { "a desktop past the list", { 0, 0, 1920, 1054 }, { 3 }, std::nullopt },
        { "three numbers", { 0, 0, 1920 }, {}, std::nullopt },
        { "no height", { 0, 0, 1920, 0 }, {}, std::nullopt },
        { "a wrapped negative", { 0, wrapped, 1920, 1054 }, {}, std::nullopt },
        { "wider than any screen", { 0, 0, 1L << 20, 1054 }, {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (display->setRootCardinals ("_NET_WORKAREA", c.workArea));
        ASSERT_TRUE (display->setRootCardinals ("_NET_CURRENT_DESKTOP", c.currentDesktop));
        const auto read = ui::workarea::published (screen.name);
        EXPECT_EQ (read.value_or (juce::Rectangle<int>()), c.read.value_or (juce::Rectangle<int>()));
    }
}

} // namespace work_area_test

// The editor test kit itself: its mouse speaks in the framework's order, its
// images are drawn at the scale asked, its menu reader sees what a menu holds,
// its fixtures publish what a page will read, and a program it runs on a
// screen of the test's own leaves nothing of its windows behind.

#include "support/BuildPaths.h"
#include "EditorKit.h"
#include "WindowShots.h"
#include "ui/kit/ChildProgram.h"
#include "ui/kit/OwnScreen.h"

#include <unistd.h>

#include <csignal>

namespace editor_kit_test
{

namespace
{
// Writes down every event it hears, with its click count and keys.
class Recorder : public juce::Component
{
public:
    // Each handler stamps the event with its own kind, so one array shows the order in which the
    // framework called them.
    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        note (w.isReversed ? "wheel reversed" : "wheel", e);
    }

    // Builds "<name> <kind> <clicks>" and then appends shift, alt, ctrl and right in that fixed
    // order, each only when held; a shift double-click's second press on "child" reads "child down
    // 2 shift".
    void note (const juce::String& what, const juce::MouseEvent& e)
    {
        events.add (getName() + " " + what + " " + juce::String (e.getNumberOfClicks())
                    + (e.mods.isShiftDown() ? " shift" : "") + (e.mods.isAltDown() ? " alt" : "")
                    + (e.mods.isCtrlDown() ? " ctrl" : "") + (e.mods.isRightButtonDown() ? " right" : ""));
        // Positions are kept apart from the text so a test can check the coordinates a component
        // was given, which are its own and not its parent's.
        positions.add (e.position);
    }

    juce::StringArray events;
    juce::Array<juce::Point<float>> positions;
};

// A plain listener, not a component: its list shows which events the Mouse also passes to the
// extra listeners it was given.
class Listener : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override { heard.add ("down"); }
    void mouseUp (const juce::MouseEvent&) override { heard.add ("up"); }
    void mouseDoubleClick (const juce::MouseEvent&) override { heard.add ("double"); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { heard.add ("wheel"); }
    juce::StringArray heard;
};
} // namespace

// The child covers the parent's right half (x 100 to 200), so x 150 lands on it; the parent is
// under the pointer too but must hear nothing, since only the deepest visible child is sent
// events.
TEST (EditorKit, MouseDeliversClicksInTheFrameworksOrderToTheChildUnderThePointer)
{
    Recorder parent, child;
    parent.setName ("parent");
    child.setName ("child");
    parent.setBounds (0, 0, 200, 100);
    parent.addAndMakeVisible (child);
    child.setBounds (100, 0, 100, 100);
    Listener listener;

    uirig::Mouse mouse (parent, { &listener });
    mouse.doubleClick ({ 150.0f, 10.0f }, uirig::keys::shift);
    const juce::StringArray expected { "child down 1 shift", "child up 1 shift", "child down 2 shift", "child up 2 shift",
                                       "child double 2 shift" };
    EXPECT_EQ (child.events, expected);
    // 150 - 100 = 50 on x, while y stays 10 because the child sits at the parent's top.
    EXPECT_EQ (child.positions[0], juce::Point<float> (50.0f, 10.0f)) << "in the child's own coordinates";
    EXPECT_TRUE (parent.events.isEmpty());
    // The listener hears the same five steps as the child, in the same order, alongside the
    // target.
    EXPECT_EQ (listener.heard, (juce::StringArray { "down", "up", "down", "up", "double" }));

    // A drag stays with the component it started on, and Shift may change mid-drag.
    mouse.down ({ 20.0f, 20.0f }, uirig::keys::alt | uirig::keys::ctrl, uirig::Button::right);
    // The press at x 20 is left of the child, so it lands on the parent, and the drag to x 150,
    // over the child, still reports to the parent; the keys given here replace alt and ctrl while
    // the right button stays held.
    mouse.drag ({ 150.0f, 20.0f }, uirig::keys::shift);
    // With no keys given, the release still reports the right button being let go and no modifier
    // keys.
    mouse.up ({ 150.0f, 20.0f });
    EXPECT_EQ (parent.events, (juce::StringArray { "parent down 1 alt ctrl right", "parent drag 1 shift right",
                                                   "parent up 1 right" }));

    // Wheels, Shift and reversed, reach the child and the listeners; a hidden child lets them through.
    mouse.wheel ({ 150.0f, 50.0f }, 0.0f, 1.0f, uirig::keys::shift, true);
    // A wheel event carries a click count of 0, and the reversed flag shows as its own word.
    EXPECT_EQ (child.events.strings.getLast(), "child wheel reversed 0 shift");
    EXPECT_EQ (listener.heard.strings.getLast(), "wheel");
    // With the child hidden, the parent is the deepest visible component at x 150, so the next
    // wheel reaches it.
    child.setVisible (false);
    mouse.wheel ({ 150.0f, 50.0f }, 0.0f, 1.0f);
    EXPECT_EQ (parent.events.strings.getLast(), "parent wheel 0");
}

TEST (EditorKit, RendersAtScaleTwoWithTwiceThePixels)
{
    juce::Component box;
    box.setBounds (0, 0, 40, 20);
    // A bare Component paints nothing, so every pixel is the red background.
    const auto one = uirig::render (box, juce::Colours::red);
    const auto two = uirig::renderAt2x (box, juce::Colours::red);
    EXPECT_EQ (one.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    EXPECT_EQ (two.getBounds(), juce::Rectangle<int> (0, 0, 80, 40));
    // All 80 x 40 = 3200 pixels must be red: scale 2 doubles both sides rather than drawing the 40
    // x 20 picture into a corner.
    EXPECT_EQ (uirig::countNear (two, juce::Colours::red), 80 * 40);
    // Under the usual (L1 + 0.05) / (L2 + 0.05) luminance ratio, white over black gives 1.05 /
    // 0.05 = 21 and a colour over itself gives 1, the two ends of the range.
    EXPECT_NEAR (uirig::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 1e-9);
    EXPECT_NEAR (uirig::contrastRatio (juce::Colours::grey, juce::Colours::grey), 1.0, 1e-9);

    // Reading the PNG back and checking its width shows that savePng wrote the doubled image and
    // not a 40 px one.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-kit-test.png");
    ASSERT_TRUE (uirig::savePng (two, file));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getWidth(), 80);
    file.deleteFile();
}

TEST (EditorKit, ReadsAMenuAndChoosesItsItemsWithoutShowingIt)
{
    juce::PopupMenu sub;
    sub.addItem (10, "Deep", true, true);
    juce::PopupMenu menu;
    menu.addSectionHeader ("HEAD");
    int acted = 0;
    menu.addItem ("Act", [&] { ++acted; });
    menu.addItem (2, "Ticked", true, true);
    menu.addItem (3, "Greyed", false, false);
    menu.addSeparator();
    menu.addSubMenu ("More", sub);

    // Entries in order: 0 the header, 1 Act, 2 Ticked, 3 Greyed, 4 the separator, 5 the More
    // submenu, 6 Deep; a submenu's items follow it, their path joined with " / ".
    const auto entries = uirig::readMenu (menu);
    ASSERT_EQ (entries.size(), 7u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_TRUE (entries[2].ticked);
    EXPECT_FALSE (entries[3].enabled);
    EXPECT_TRUE (entries[4].separator);
    EXPECT_EQ (entries[6].path, "More / Deep");
    // Only items one can choose are named: the header, the separator and the submenu's own entry
    // are left out, and Deep is listed by its text without its path.
    EXPECT_EQ (uirig::menuTexts (menu), (juce::StringArray { "Act", "Ticked", "Greyed", "Deep" }));

    std::vector<int> results;
    auto handler = [&] (int id) { results.push_back (id); };
    EXPECT_TRUE (uirig::choose (menu, "Act", handler));
    EXPECT_EQ (acted, 1);
    EXPECT_FALSE (uirig::choose (menu, "Greyed", handler)) << "a disabled item cannot be chosen";
    // A submenu item is chosen by its full path.
    EXPECT_TRUE (uirig::choose (menu, "More / Deep", handler));
    // Three attempts give two results: the disabled Greyed adds none, so results[0] comes from Act
    // and results[1] is Deep's id 10.
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1], 10);

    uirig::ThemeScope scope;
    // Drawn with the theme's look-and-feel without opening a window; more than 1000 inked pixels
    // show that the items were drawn.
    const auto image = uirig::renderMenu (menu, scope.look);
    EXPECT_GT (uirig::inkedPixels (image), 1000);
}

TEST (EditorKit, FixturesPublishWhatTheEngineWould)
{
    qv::envelope::Telemetry telemetry;
    uirig::publishEnvelopes (telemetry, 1.5f, -1.0f, { 0.1f, 0.2f, 0.3f, 0.4f });
    EXPECT_TRUE (telemetry.sounding.load());
    // Levels arrive slot by slot: index 3 holds the fourth value given, 0.4.
    EXPECT_FLOAT_EQ (telemetry.levels[3].load(), 0.4f);

    qv::follower::Detector follower;
    uirig::publishFollowerLevel (follower, 0.5f);
    EXPECT_NEAR (follower.getLevel(), 0.5f, 5e-3f);
    EXPECT_NEAR (follower.getPeak(), std::pow (10.0f, -1.5f), 1e-4f);

    qv::ScopeBuffer scope;
    uirig::publishScopePeriod (scope, 100);
    std::vector<float> read (qv::ScopeBuffer::capacity);
    // read returns how many samples it copied: exactly one 100-sample period, though the buffer
    // holds capacity.
    EXPECT_EQ (scope.read (read.data()), 100);
    // Index 25 is a quarter of the way through the 100-sample period, where the published wave
    // reads 0.8.
    EXPECT_NEAR (read[25], 0.8f, 1e-5f);

    qv::JoystickRecorder recorder;
    const int before = recorder.changeCount.load();
    uirig::publishTake (recorder, uirig::circleTake (200));
    EXPECT_EQ (recorder.pointCount.load(), 200);
    EXPECT_TRUE (recorder.playing.load());
    // One publish bumps changeCount by exactly one, however many points the take has.
    EXPECT_EQ (recorder.changeCount.load(), before + 1);
    EXPECT_TRUE (recorder.toValueTree().isValid());

    uirig::InstrumentTree instrument;
    instrument.set ("htMode", 2.0f);
    // set takes the parameter's real value and get answers in the same units, so 2.0 comes back
    // unchanged.
    EXPECT_FLOAT_EQ (instrument.get ("htMode"), 2.0f);
}

TEST (EditorKitWindows, AProgramEndedAnyWayLeavesNoneOfItsWindowImagesBehind)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    struct Ending
    {
        const char* name;
        std::function<void (uirig::ChildProgram&)> end;
    };
    // kill() alone, kill() after SIGSTOP has frozen the process so it can run no code of its own,
    // and SIGTERM followed by up to 10000 ms of waiting for the program to end by itself.
    const Ending endings[] = {
        { "killed", [] (uirig::ChildProgram& p) { p.kill(); } },
        { "stopped, then killed", [] (uirig::ChildProgram& p) { p.signal (SIGSTOP); p.kill(); } },
        { "terminated", [] (uirig::ChildProgram& p) { p.signal (SIGTERM); p.waitForEnd (10000); } },
    };
    const windowshots::Places at;
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.name);
        uirig::ChildProgram program;
        // Started through env so that DISPLAY names this test's own screen rather than the
        // runner's.
        ASSERT_TRUE (program.start ({ "/usr/bin/env", "DISPLAY=" + screen.name, app.getFullPathName() }));
        windowshots::AppWindow window (screen.name, "Orvo PL-7", 1020, &program);
        ASSERT_TRUE (window.opened);
        // The framework lets an image go a few seconds after its last
        // repaint: clicked from tab to tab, the window keeps one.
        int clicks = 0;
        // Odd passes click ENVELOPES and even ones MATRIX, so the window keeps repainting until at
        // least one segment made by the program's pid appears, for up to 30 s.
        ASSERT_TRUE (uirig::waitFor ([&] { window.click (++clicks % 2 == 0 ? at.matrixTab : at.envelopesTab);
                                           return uirig::segmentsCreatedBy (program.pid()) > 0; },
                                     30000))
            << "the program drew its window through no shared memory of its own";

        ending.end (program);
        // The process must be gone before segments are counted, or a live program could still hold
        // them.
        ASSERT_FALSE (program.isRunning());
        // The server lets go of them once it hears the program has gone.
        EXPECT_TRUE (uirig::waitFor ([&] { return uirig::segmentsCreatedBy (program.pid()) == 0; }, 10000))
            << uirig::segmentsCreatedBy (program.pid()) << " segments left";
    }
}

TEST (EditorKitWindows, AScreenOfItsOwnEndsWithoutLeavingItsDisplayTakenAndTakesOneAKilledServerLeft)
{
    int number = 0;
    {
        // The screen lives only in this block, so its destructor has run before the checks below
        // that its lock file, socket and display number were released.
        uirig::OwnScreen screen;
        if (! screen.started)
            GTEST_SKIP() << "no Xvfb";
        number = screen.number;
        ASSERT_FALSE (uirig::displayNumberFree (number));
    }
    EXPECT_FALSE (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists());
    EXPECT_FALSE (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists());
    EXPECT_TRUE (uirig::displayNumberFree (number));

    // Past the numbers the screens and xvfb-run take, so no server is disturbed.
    number = 1000;
    // Counts up from 1000 to the first number with neither lock nor socket, so the cases below
    // build their files on an unused display.
    while (! uirig::displayNumberFree (number))
        ++number;
    const juce::File lock ("/tmp/.X" + juce::String (number) + "-lock"),
        socket ("/tmp/.X11-unix/X" + juce::String (number));
    // No pid reaches the kernel's largest.
    const auto gone = juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().trim();
    struct Case
    {
        const char* name;
        juce::String lockText;
        // lockText goes into the lock file when not empty, socketThere puts an empty file at the
        // socket's path, and free is what displayNumberFree must answer.
        bool socketThere, free;
    };
    // A lock holds a pid right-aligned in ten columns plus a newline; only a lock whose pid no
    // longer runs frees the number, while a lock naming this test's own running process, a lock
    // holding no pid, or a socket with no lock all leave it taken.
    const Case cases[] = {
        { "nothing there", {}, false, true },
        { "a lock of a running process", juce::String (::getpid()).paddedLeft (' ', 10) + "\n", true, false },
        { "a lock of a process gone", gone.paddedLeft (' ', 10) + "\n", true, true },
        { "a lock that names no process", "server\n", false, false },
        { "a socket alone", {}, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.lockText.isNotEmpty())
        {
            ASSERT_TRUE (lock.replaceWithText (c.lockText));
        }
        if (c.socketThere)
        {
            ASSERT_TRUE (socket.create().wasOk());
        }
        EXPECT_EQ (uirig::displayNumberFree (number), c.free);
        // Both files go after every case, so each case starts from nothing; deleting a file that
        // was never made does no harm.
        lock.deleteFile();
        socket.deleteFile();
    }
}

} // namespace editor_kit_test

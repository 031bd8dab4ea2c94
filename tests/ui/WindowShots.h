#pragma once

// The real editor window on a screen of its own, driven as a player drives
// it: clicks on the tabs, on Perform and on the preset name plate, each view
// grabbed once the window has drawn it. A view counts as drawn when the part
// of the window it changes differs from the view before and two grabs in a
// row agree: a condition polled with a generous bound, never a fixed wait.

#include "UiRig.h"

#include "ui/XScreen.h"
#include "ui/kit/ChildProgram.h"
#include "ui/kit/OwnScreen.h"
#include "ui/panel/PanelLayout.h"

#include <cstdlib>
#include <memory>

namespace windowshots
{
using Rect = juce::Rectangle<int>;

constexpr int cheeks = 44, editorWidth = 1280 + 2 * cheeks;

/** Whether `area` shows more than one flat colour: a window the server has
    mapped but the application has not yet painted grabs as black, and holds
    as still as a finished one. */
inline bool looksPainted (const juce::Image& image, Rect area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return false;
    const auto first = image.getPixelAt (area.getX(), area.getY());
    long differing = 0, counted = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 8)
        for (int x = area.getX(); x < area.getRight(); x += 8, ++counted)
        {
            const auto p = image.getPixelAt (x, y);
            differing += (std::abs (p.getRed() - first.getRed()) > 4 || std::abs (p.getGreen() - first.getGreen()) > 4
                          || std::abs (p.getBlue() - first.getBlue()) > 4) ? 1 : 0;
        }
    return differing * 50 > counted;
}

/** Share of the pixels in `area` (image coordinates) whose channels differ by more than 24 anywhere. */
inline double differingShare (const juce::Image& a, const juce::Image& b, Rect area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 1.0;
    long differing = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            differing += (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24
                          || std::abs (p.getBlue() - q.getBlue()) > 24) ? 1 : 0;
        }
    const long counted = (long) ((area.getWidth() + 1) / 2) * (long) ((area.getHeight() + 1) / 2);
    return (double) differing / (double) counted;
}

/** Mean brightness (0..1) of `area`, image coordinates. */
inline double meanBrightness (const juce::Image& image, Rect area)
{
    double sum = 0.0;
    long n = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2, ++n)
            sum += image.getPixelAt (x, y).getBrightness();
    return n > 0 ? sum / (double) n : 0.0;
}

/** Samples down both cheeks of an editor whose top left is (left, top) in
    `image`, of height `height`, and how many of them are walnut: red above
    green above blue. */
struct CheekSamples
{
    int walnut = 0, samples = 0;

    CheekSamples (const juce::Image& image, int left, int top, int width, int height)
    {
        for (int y = top + 80; y < top + height - 100; y += 9)
            for (int x : { left + 18, left + width - 18 })
            {
                const auto c = image.getPixelAt (x, y);
                walnut += (c.getRed() > c.getGreen() && c.getGreen() > c.getBlue()) ? 1 : 0;
                ++samples;
            }
    }

    bool mostlyWalnut() const { return walnut > samples * 95 / 100; }
};

/** The application's window on its own screen, the editor at its bottom centred in its border. */
class AppWindow
{
public:
    /** Connects and waits (bounded) for a window named `title` at least the
        editor's size; no longer than `program` runs, when given. */
    AppWindow (const juce::String& screen, const std::string& title, int panelHeight,
               uirig::ChildProgram* program = nullptr)
        : height (panelHeight)
    {
        uirig::waitFor ([&] { display = std::make_unique<xscreen::Display> (screen.toStdString());
                              return display->isOpen(); },
                        20000);
        opened = display->isOpen()
                 && uirig::waitFor ([&] { return (display->findWindow (title, window) && window.width >= editorWidth
                                                  && window.height >= height)
                                                 || (program != nullptr && ! program->isRunning()); },
                                    60000)
                 && (program == nullptr || program->isRunning());
        const int border = (window.width - editorWidth) / 2;
        panelOrigin = { border + cheeks, window.height - border - height };
    }

    bool opened = false;
    const int height;
    xscreen::WindowArea window;
    juce::Point<int> panelOrigin; ///< the panel's top left in the window

    juce::Image grab() { return uirig::toImage (display->grab (window)); }
    /** A rectangle of the panel, in the window's image. */
    Rect inImage (Rect panelArea) const { return panelArea + panelOrigin; }
    Rect wholePanel() const { return inImage ({ 0, 0, 1280, height }); }

    /** Presses a key (an X key name) through the window system. */
    bool key (const std::string& name, bool withShift = false)
    {
        const bool sent = display->key (name, withShift);
        display->nudge (window.id);
        return sent;
    }
    /** The name of the window a key sent now would reach. */
    std::string focusedWindowName() { return display->focusedWindowName(); }
    /** Whether a window whose name holds `title` is on the screen. */
    bool showsWindow (const std::string& title)
    {
        display->nudge (window.id);
        xscreen::WindowArea found;
        return display->findWindow (title, found);
    }

    bool click (Rect panelArea)
    {
        const auto c = inImage (panelArea).getCentre();
        const bool clicked = display->click (window.x + c.x, window.y + c.y);
        display->nudge (window.id);
        return clicked;
    }

    /** Whether a wait has the program read its waiting events before each
        look (xscreen::Display::nudge), as a player's next key or mouse move
        would: what a key or click brings is seen once the program has read
        it. A wait for what the program must draw of itself, with no event
        from outside (the remains of a closed window painted over), never. */
    enum class Wake
    {
        eachLook,
        never
    };

    /** Waits until two grabs in a row agree and `accept` takes the picture;
        true with it in `shot`. The bound is generous: a sanitizer build on a
        loaded machine repaints a whole view in seconds. */
    bool waitUntilDrawn (juce::Image& shot, std::function<bool (const juce::Image&)> accept = nullptr,
                         int milliseconds = patience, Wake wake = Wake::eachLook)
    {
        juce::Image previous;
        return uirig::waitFor ([&] {
            if (wake == Wake::eachLook)
                display->nudge (window.id);
            auto now = grab();
            const bool settled = previous.isValid() && differingShare (now, previous, now.getBounds()) < 0.0005;
            previous = now;
            if (settled && looksPainted (now, wholePanel()) && (accept == nullptr || accept (now)))
            {
                shot = now;
                return true;
            }
            return false;
        },
                               milliseconds);
    }

    /** Clicks `target`, then waits until `area` of the panel differs from `before` (or, with
        `same`, matches it again) and the window holds still. A click the
        window never answered (it held still, unchanged since the click, for
        `retryAfter`, `area` as the click found it; the pointer's hover
        elsewhere does not count) is given again, twice at most: a click lost on a loaded
        server is retried, one merely queued behind slow repaints is not,
        since a window still repainting does not hold still. */
    bool clickAndWait (Rect target, Rect area, const juce::Image& before, juce::Image& shot, bool same = false)
    {
        auto accept = [&] (const juce::Image& now) {
            const double d = differingShare (now, before, inImage (area));
            return same ? d < 0.002 : d > 0.02;
        };
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            juce::Image clicked;
            if (! waitUntilDrawn (clicked)) // the window as the click finds it
                return false;
            if (! click (target))
                return false;
            bool changed = false, accepted = false;
            auto quietSince = juce::Time::getMillisecondCounter();
            juce::Image previous;
            const bool ended = uirig::waitFor ([&] {
                auto now = grab();
                const auto t = juce::Time::getMillisecondCounter();
                const bool settled = previous.isValid() && differingShare (now, previous, now.getBounds()) < 0.0005;
                previous = now;
                if (settled && accept (now))
                {
                    shot = now;
                    return accepted = true;
                }
                changed = changed || differingShare (now, clicked, inImage (area)) >= 0.002;
                if (! settled)
                    quietSince = t;
                // Unchanged since the click and holding still all along: the click was lost.
                return ! changed && t - quietSince > (juce::uint32) retryAfter;
            },
                                               patience);
            if (accepted)
                return true;
            if (changed || ! ended)
                return false;
        }
        return false;
    }

    static constexpr int patience = 90000, retryAfter = 10000;

private:
    std::unique_ptr<xscreen::Display> display;
};

/** Starts `program` on `screen` and waits (bounded) until its window named
    `title` shows the editor, `height` high, drawn with walnut down both
    cheeks, and the program is still running; then stops it. Empty when all
    that happened, otherwise what did not. A `launcher`, when given, is the
    command the program is started through (which must end by executing it,
    as env and setpriv do). */
inline juce::String whyNotOpened (const uirig::OwnScreen& screen, const juce::File& program, const std::string& title,
                                  int height, const juce::StringArray& launcher = {})
{
    uirig::ChildProgram process;
    auto command = launcher;
    command.addArray (juce::StringArray { "/usr/bin/env", "DISPLAY=" + screen.name, program.getFullPathName() });
    if (! process.start (command))
        return "it did not start";
    juce::String why;
    {
        AppWindow app (screen.name, title, height, &process);
        if (! app.opened)
            why = process.isRunning() ? "the window did not open" : "it stopped before its window opened";
        const int left = (app.window.width - editorWidth) / 2, top = app.panelOrigin.y;
        int walnut = 0, samples = 0;
        juce::Image shot;
        if (why.isEmpty() && ! app.waitUntilDrawn (shot, [&] (const juce::Image& now) {
                const CheekSamples sides (now, left, top, editorWidth, height);
                walnut = sides.walnut;
                samples = sides.samples;
                return sides.mostlyWalnut();
            }, 30000))
            why << "the editor was not drawn: " << walnut << " of " << samples << " cheek samples are walnut";
        if (why.isEmpty() && ! process.isRunning())
            why = "it stopped";
    }
    process.kill();
    return why;
}

/** A settings folder of the test's own for as long as it lives (the
    application started from the test inherits it), so that tests run at the
    same time never read each other's theme. */
class OwnSettings
{
public:
    OwnSettings()
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~OwnSettings()
    {
        if (previous.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

private:
    juce::String previous;
    juce::File folder { juce::File::createTempFile ("settings") };
};

/** Where a player clicks, in panel coordinates. */
struct Places
{
    PanelLayout layout = PanelLayout::make (false);
    Rect matrixTab = layout.tabs[0], envelopesTab = layout.tabs[1], perform = layout.perform,
         theme = layout.themeButton, namePlate = layout.presetBar.withWidth (layout.presetBar.getWidth() - 110),
         outsideCard { 100, 700, 40, 40 }, sections { 16, 54, 1248, 262 }, pages = layout.pages,
         card = layout.browserCard;
};

struct Views
{
    juce::Image envelopes, matrix, perform, browser;
};

/** Shows ENVELOPES, MATRIX, Perform and the open preset browser, saving each
    as "<prefix>-<view>.png" in `folder` and in /tmp; leaves the window on
    ENVELOPES. Checks each view by what it changes. */
inline void shootViews (AppWindow& app, const juce::File& folder, const juce::String& prefix, Views& views)
{
    const Places at;
    auto save = [&] (const juce::Image& image, const char* view) {
        const auto name = prefix + "-" + view + ".png";
        EXPECT_TRUE (uirig::savePng (image, folder.getChildFile (name))) << name;
        uirig::savePng (image, juce::File ("/tmp").getChildFile (name));
    };

    juce::Image back;
    ASSERT_TRUE (app.click (at.envelopesTab));
    ASSERT_TRUE (app.waitUntilDrawn (views.envelopes)) << "the window never held still";
    save (views.envelopes, "envelopes");

    ASSERT_TRUE (app.clickAndWait (at.matrixTab, at.pages, views.envelopes, views.matrix)) << "MATRIX showed no other page";
    save (views.matrix, "matrix");
    EXPECT_GT (differingShare (views.matrix, views.envelopes, app.inImage (at.pages)), 0.1);

    ASSERT_TRUE (app.clickAndWait (at.perform, at.sections, views.matrix, views.perform)) << "Perform left the sections";
    save (views.perform, "perform");
    // The Perform page covers the sections and the tabs alike.
    EXPECT_GT (differingShare (views.perform, views.matrix, app.inImage (at.sections)), 0.1);
    EXPECT_GT (differingShare (views.perform, views.matrix, app.inImage (at.layout.tabRow)), 0.1);
    ASSERT_TRUE (app.clickAndWait (at.perform, at.sections, views.matrix, back, true)) << "Perform did not switch off";

    if (! app.clickAndWait (at.namePlate, at.card, back, views.browser))
    {
        // What the window showed instead, for whoever reads the failure.
        save (app.grab(), "browser-failed");
        FAIL() << "the name plate opened no browser (the window as it was: " << prefix << "-browser-failed.png)";
    }
    save (views.browser, "browser");
    // The browser dims the panel around its card.
    const auto exciter = app.inImage (at.layout.exciter);
    EXPECT_LT (meanBrightness (views.browser, exciter), 0.85 * meanBrightness (views.matrix, exciter));
    ASSERT_TRUE (app.clickAndWait (at.outsideCard, at.card, views.matrix, back, true))
        << "a click beside the card did not close the browser";

    ASSERT_TRUE (app.clickAndWait (at.envelopesTab, at.pages, views.envelopes, back, true));
}
} // namespace windowshots

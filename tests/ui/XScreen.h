#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xscreen
{
/** A window found on an X display, in root coordinates. */
struct WindowArea
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** Pixels grabbed from a display, 0xAARRGGBB, row by row. */
struct Grab
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

/** Lets X errors pass as a desktop application's framework does: a test
    process is no application, so the framework installs no handler of its
    own and Xlib's default ends the process on the first error a bare X
    server gives (a window property naming an atom no window manager made). */
void tolerateXErrors();

/** The status a process of the suite ends with when one of its X
    connections breaks. */
constexpr int lostConnectionStatus = 75;

/** Ends the process at once, after one line on stderr naming the display,
    with lostConnectionStatus, when any X connection of the process breaks:
    the suite's own, the framework's, or that of a plug-in bundle it loaded
    (whose copy of the framework opens the display through the same Xlib, and
    Xlib has one such handler a process; neither copy installs its own
    outside a standalone application). Xlib's default prints its line and
    calls exit() from whichever thread met the break, often the plug-in's
    message thread, and the exit handlers then destroy what the test is
    still using: the test fails with status 1 and a sanitizer's report of
    the teardown, far from the cause. */
void endAtOnceWhenAConnectionBreaks();

/** A connection to one X display, kept apart from the framework's headers
    (X11's macros clash with its names). */
class Display
{
public:
    explicit Display (const std::string& name);
    ~Display();

    bool isOpen() const;
    /** The largest mapped top-level window whose name contains `title`. */
    bool findWindow (const std::string& title, WindowArea& found);
    Grab grab (const WindowArea&);
    /** Moves the pointer to a root position and clicks the left button. */
    bool click (int x, int y);
    /** Presses and releases the key of an X key name ("Tab", "Return",
        "Escape"), with Shift held when asked, through the window system, as
        a keyboard would: the key goes to whichever window has the focus. */
    bool key (const std::string& name, bool withShift = false);
    /** Sends the program that made `window` an event of no meaning, so that
        it reads what waits for it. A framework that sleeps on its
        connection's socket (as the one on Linux does) leaves an event that a
        call of its own with a reply read off the socket first (a tooltip's
        look at the pointer, several times a second) in Xlib's queue until
        the next event wakes it: a keyboard's next key or a mouse move, which
        a player makes at once and a test may never make. On a loaded machine
        keys sent by a test stayed there for good. */
    void nudge (unsigned long window);
    /** The name of the window that has the keyboard focus (or of its
        nearest named ancestor), "none", "pointer root" or "unnamed": where a
        key sent now goes. */
    std::string focusedWindowName();
    /** Sets a property of the root window to 32-bit numbers (CARDINAL), as
        a window manager publishes its work area; no numbers: removes it. */
    bool setRootCardinals (const std::string& name, const std::vector<long>& numbers);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace xscreen

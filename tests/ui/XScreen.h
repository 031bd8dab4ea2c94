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

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace xscreen

/*
 * Wraps one Xlib connection for UI tests: finding a window by name, copying its pixels, sending
 * synthetic clicks and keys, waking a client and setting root properties. Display keeps the raw
 * connection behind Impl, so X headers stay in this file, and each method first checks that
 * XOpenDisplay succeeded, returning a neutral result otherwise. Two free functions install
 * process-wide handlers: one that lets protocol errors pass and one that exits at once with
 * lostConnectionStatus when a connection breaks. findWindow yields a WindowArea in root
 * coordinates, which grab and click take as is.
 */
#include "ui/XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#if ORVO_HAVE_XTEST
 #include <X11/extensions/XTest.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace xscreen
{
// Only the Xlib handle lives here; it stays null when the display could not be opened, and every
// method tests for that.
struct Display::Impl
{
    ::Display* display = nullptr;
};

namespace
{
// Returning 0 lets Xlib carry on after a protocol error; reply values of the failed request keep
// whatever the caller initialised them to.
int ignoreErrors (::Display*, XErrorEvent*) { return 0; }

// Called on the thread that met the break, perhaps while another holds
// stdio's lock: the line is written with one write() and nothing else runs.
int endAtOnce (::Display* display)
{
    // Saved first, as the calls below may change errno; 0 means the server closed the socket
    // rather than a system call failing.
    const int error = errno;
    char line[512];
    const int length = std::snprintf (line, sizeof (line), "%s: the X connection to \"%s\" broke (%s): ending at once, status %d\n",
                                      program_invocation_short_name, display != nullptr ? DisplayString (display) : "",
                                      error != 0 ? strerrordesc_np (error) : "closed by the server", lostConnectionStatus);
    // snprintf returns the untruncated length, so a 600-character message gives 600 while only 511
    // bytes and the terminator fit; the write is capped at 511.
    if (length > 0)
    {
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line, std::min ((size_t) length, sizeof (line) - 1));
    }
    ::_exit (lostConnectionStatus);
}

// Walks the tree depth first from the root to depth 2 (the root's children and grandchildren),
// keeping in best the largest viewable window whose name contains title; a later window of equal
// area does not replace an earlier one.
void collect (::Display* display, Window window, const std::string& title, int depth, WindowArea& best)
{
    // The name may be stored as UTF-8, which XFetchName refuses: read the raw bytes.
    XTextProperty property {};
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        // nitems is the byte count for 8-bit text, so the name is read without relying on a
        // terminator.
        const std::string text (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
        XWindowAttributes attributes {};
        if (text.find (title) != std::string::npos && XGetWindowAttributes (display, window, &attributes) != 0
            && attributes.map_state == IsViewable && attributes.width * attributes.height > best.width * best.height)
        {
            Window child = 0;
            int rootX = 0, rootY = 0;
            // Translating the window's own origin (0, 0) gives its top-left corner in root
            // coordinates.
            XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &rootX, &rootY, &child);
            best = { (unsigned long) window, rootX, rootY, attributes.width, attributes.height };
        }
    }

    if (depth >= 2)
        return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
        collect (display, children[i], title, depth + 1, best);
    // The list may be null; it is freed only after the loop has read it.
    if (children != nullptr)
        XFree (children);
}
} // namespace

void tolerateXErrors()
{
    XSetErrorHandler (ignoreErrors);
}

void endAtOnceWhenAConnectionBreaks()
{
    XSetIOErrorHandler (endAtOnce);
}

Display::Display (const std::string& name) : impl (std::make_unique<Impl>())
{
    impl->display = XOpenDisplay (name.c_str());
    XSetErrorHandler (ignoreErrors);
}

Display::~Display()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool Display::isOpen() const { return impl->display != nullptr; }

bool Display::findWindow (const std::string& title, WindowArea& found)
{
    if (impl->display == nullptr)
        return false;
    WindowArea best;
    collect (impl->display, DefaultRootWindow (impl->display), title, 0, best);
    found = best;
    // Id 0 means no window matched; found is overwritten either way.
    return best.id != 0;
}

Grab Display::grab (const WindowArea& area)
{
    Grab result;
    if (impl->display == nullptr)
        return result;
    // Read from the root rather than the window, so whatever covers the area on screen is captured
    // too.
    XImage* image = XGetImage (impl->display, DefaultRootWindow (impl->display), area.x, area.y, (unsigned) area.width,
                               (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;

    result.width = area.width;
    result.height = area.height;
    result.pixels.resize ((size_t) area.width * (size_t) area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
        {
            const unsigned long p = XGetPixel (image, x, y);
            // With the usual 24-bit masks, p = 0x00AABBCC gives r = 0xAA, g = 0xBB, b = 0xCC and
            // the stored pixel 0xFFAABBCC; alpha is always opaque.
            const auto r = (std::uint32_t) ((p & image->red_mask) >> 16) & 0xFF;
            const auto g = (std::uint32_t) ((p & image->green_mask) >> 8) & 0xFF;
            const auto b = (std::uint32_t) (p & image->blue_mask) & 0xFF;
            result.pixels[(size_t) y * (size_t) area.width + (size_t) x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    XDestroyImage (image);
    return result;
}

bool Display::click (int x, int y)
{
#if ORVO_HAVE_XTEST
    if (impl->display == nullptr)
        return false;
    // Screen -1 means the pointer's current screen; each XSync flushes an event before the next,
    // so the press lands at the new position.
    XTestFakeMotionEvent (impl->display, -1, x, y, CurrentTime);
    XSync (impl->display, False);
    XTestFakeButtonEvent (impl->display, 1, True, CurrentTime);
    XSync (impl->display, False);
    XTestFakeButtonEvent (impl->display, 1, False, CurrentTime);
    XSync (impl->display, False);
    return true;
#else
    (void) x;
    (void) y;
    return false;
#endif
}

bool Display::key (const std::string& name, bool withShift)
{
#if ORVO_HAVE_XTEST
    if (impl->display == nullptr)
        return false;
    // An unknown name gives NoSymbol, and an unmapped keysym keycode 0; either returns false
    // before any event is sent.
    const auto code = XKeysymToKeycode (impl->display, XStringToKeysym (name.c_str()));
    const auto shift = XKeysymToKeycode (impl->display, XK_Shift_L);
    if (code == 0 || (withShift && shift == 0))
        return false;
    // Shift goes down before the key and up after it, so the receiver sees the key with Shift
    // held.
    if (withShift)
        XTestFakeKeyEvent (impl->display, shift, True, CurrentTime);
    XTestFakeKeyEvent (impl->display, code, True, CurrentTime);
    XTestFakeKeyEvent (impl->display, code, False, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent (impl->display, shift, False, CurrentTime);
    XSync (impl->display, False);
    return true;
#else
    (void) name;
    (void) withShift;
    return false;
#endif
}

void Display::nudge (unsigned long window)
{
    if (impl->display == nullptr || window == 0)
        return;
    XEvent nudge {};
    nudge.xclient.type = ClientMessage;
    nudge.xclient.window = (Window) window;
    // The atom is created if missing; the message carries zero data, as only its arrival matters.
    nudge.xclient.message_type = XInternAtom (impl->display, "ORVO_TEST_NUDGE", False);
    nudge.xclient.format = 32;
    // With no event mask and propagation off, XSendEvent delivers to the client that created the
    // window.
    XSendEvent (impl->display, (Window) window, False, NoEventMask, &nudge);
    XSync (impl->display, False);
}

std::string Display::focusedWindowName()
{
    if (impl->display == nullptr)
        return "no display";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (impl->display, &focus, &revert);
    if (focus == None)
        return "none";
    if (focus == PointerRoot)
        return "pointer root";
    // Climbs from the focus window towards the root, returning the first name found; a failed tree
    // query or reaching the root ends the climb.
    for (Window window = focus; window != 0 && window != DefaultRootWindow (impl->display);)
    {
        XTextProperty property {};
        if (XGetWMName (impl->display, window, &property) != 0 && property.value != nullptr)
        {
            std::string text (reinterpret_cast<const char*> (property.value), property.nitems);
            XFree (property.value);
            return text;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (impl->display, window, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree (children);
        window = parent;
    }
    // Reached when no window up to the root had a name, or when the focus is the root itself.
    return focus == DefaultRootWindow (impl->display) ? "the root window" : "unnamed";
}

bool Display::setRootCardinals (const std::string& name, const std::vector<long>& numbers)
{
    if (impl->display == nullptr)
        return false;
    const Atom property = XInternAtom (impl->display, name.c_str(), False);
    const Window root = DefaultRootWindow (impl->display);
    if (numbers.empty())
        XDeleteProperty (impl->display, root, property);
    else
        XChangeProperty (impl->display, root, property, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (numbers.data()), (int) numbers.size());
    XSync (impl->display, False);
    return true;
}
} // namespace xscreen

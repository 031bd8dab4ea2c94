#include "ui/foundation/WorkArea.h"

#include "Product.h"

#include <iostream>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
 #include <dlfcn.h>
#endif

namespace ui::workarea
{
namespace
{
// Larger than any screen: a side past this is damage, not a desktop.
constexpr long largestSide = 1 << 16;

#if JUCE_LINUX || JUCE_BSD
/** The few X calls the read needs, from the library the framework loads
    itself at run time: a plug-in linked against it would fail to load on a
    machine without it, where the framework only goes without windows. */
struct XCalls
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XInternAtom) internAtom = nullptr;
    decltype (&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype (&::XGetWindowProperty) getWindowProperty = nullptr;
    decltype (&::XFree) free = nullptr;

    bool loaded() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && internAtom != nullptr && defaultRootWindow != nullptr
               && getWindowProperty != nullptr && free != nullptr;
    }
};

const XCalls& xCalls()
{
    // Loaded once and never unloaded: the framework holds the same library for the process.
    static const XCalls calls = [] {
        XCalls c;
        void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            library = ::dlopen ("libX11.so", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return c;
        const auto find = [library] (auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype (call)>> (::dlsym (library, name));
        };
        find (c.openDisplay, "XOpenDisplay");
        find (c.closeDisplay, "XCloseDisplay");
        find (c.internAtom, "XInternAtom");
        find (c.defaultRootWindow, "XDefaultRootWindow");
        find (c.getWindowProperty, "XGetWindowProperty");
        find (c.free, "XFree");
        return c;
    }();
    return calls;
}

/** A 32-bit property of the root window as the list of numbers Xlib hands
    back (each in a long), read whole; empty when it is not there. */
std::vector<long> rootProperty (const XCalls& x, ::Display* display, const char* name)
{
    std::vector<long> numbers;
    const Atom atom = x.internAtom (display, name, True);
    if (atom == None)
        return numbers;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // 1024 longs: four for each of 256 desktops.
    if (x.getWindowProperty (display, x.defaultRootWindow (display), atom, 0, 1024, False, XA_CARDINAL, &type, &format,
                             &count, &left, &data)
            == Success
        && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32)
        {
            const auto* values = reinterpret_cast<const long*> (data);
            numbers.assign (values, values + count);
        }
        x.free (data);
    }
    return numbers;
}
#endif

void tellRefused (const juce::String& why)
{
    std::cerr << product::maker << ": the desktop's work area " << why << "; the whole screen is used" << std::endl;
}
} // namespace

std::optional<juce::Rectangle<int>> published ([[maybe_unused]] const juce::String& displayName)
{
#if JUCE_LINUX || JUCE_BSD
    const auto& x = xCalls();
    if (! x.loaded())
        return std::nullopt;

    // The framework's own choice of display.
    auto name = displayName.isNotEmpty() ? displayName : juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (name.isEmpty())
        name = ":0.0";
    auto* display = x.openDisplay (name.toRawUTF8());
    if (display == nullptr)
        return std::nullopt;

    const auto areas = rootProperty (x, display, "_NET_WORKAREA");
    const auto current = rootProperty (x, display, "_NET_CURRENT_DESKTOP");
    x.closeDisplay (display);

    if (areas.empty())
        return std::nullopt;
    // A window manager that names no current desktop has one.
    const auto desktop = current.empty() ? 0ul : (unsigned long) current.front();
    if (areas.size() % 4 != 0)
    {
        tellRefused ("holds " + juce::String ((int) areas.size()) + " numbers, not four for each desktop");
        return std::nullopt;
    }
    if (desktop >= areas.size() / 4)
    {
        tellRefused ("has no area for the current desktop, number " + juce::String ((juce::int64) desktop + 1) + " of "
                     + juce::String ((int) areas.size() / 4));
        return std::nullopt;
    }
    const auto* area = areas.data() + 4 * desktop;
    // Xlib hands a CARDINAL back in a long: anything at or past 2^31 came in negative.
    for (int i = 0; i < 4; ++i)
    {
        if (area[i] < 0 || area[i] > largestSide || (i >= 2 && area[i] == 0))
        {
            tellRefused (juce::String ("is no area (") + juce::String ((juce::int64) area[0]) + ", "
                         + juce::String ((juce::int64) area[1]) + ", " + juce::String ((juce::int64) area[2]) + " x "
                         + juce::String ((juce::int64) area[3]) + ")");
            return std::nullopt;
        }
    }
    return juce::Rectangle<int> ((int) area[0], (int) area[1], (int) area[2], (int) area[3]);
#else
    return std::nullopt;
#endif
}

juce::Rectangle<int> freeArea (const juce::Displays::Display& display, std::optional<juce::Rectangle<int>> workArea)
{
    if (! workArea.has_value())
        return display.userArea;

    // Physical pixels of the whole desktop to this display's logical ones.
    const auto scale = display.scale > 0.0 ? display.scale : 1.0;
    const auto logical = ((workArea->toDouble() - display.topLeftPhysical.toDouble()) / scale
                          + display.totalArea.getTopLeft().toDouble())
                             .toNearestIntEdges();
    const auto free = display.userArea.getIntersection (logical);
    return free.isEmpty() ? display.userArea : free;
}

juce::Rectangle<int> freeAreaAround (juce::Rectangle<int> screenArea)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenArea))
        return freeArea (*display);
    return {};
}
} // namespace ui::workarea

#include "ui/kit/OwnScreen.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace uirig
{
bool waitFor (std::function<bool()> condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50)
    {
        if (condition())
            return true;
        juce::Thread::sleep (50);
    }
    return condition();
}

juce::Image toImage (const xscreen::Grab& grab)
{
    juce::Image image (juce::Image::RGB, juce::jmax (grab.width, 1), juce::jmax (grab.height, 1), false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < grab.height; ++y)
        for (int x = 0; x < grab.width; ++x)
            data.setPixelColour (x, y, juce::Colour (grab.pixels[(size_t) y * (size_t) grab.width + (size_t) x]));
    return image;
}

bool displayNumberFree (int number)
{
    const juce::File lock ("/tmp/.X" + juce::String (number) + "-lock");
    if (! lock.exists())
        return ! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists();
    // The server writes its pid as ten characters and a line end.
    const auto text = lock.loadFileAsString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;
    const auto pid = (pid_t) text.getIntValue();
    return pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH;
}

OwnScreen::OwnScreen (int width, int height)
{
    const auto xvfb = juce::File ("/usr/bin/Xvfb");
    if (! xvfb.existsAsFile())
        return;

    // A display number nobody holds; several test processes may run at once.
    for (int attempt = 0; attempt < 20 && ! started; ++attempt)
    {
        number = 300 + (int) ((::getpid() + attempt * 37) % 600);
        if (! displayNumberFree (number))
            continue;
        name = ":" + juce::String (number);
        const auto size = juce::String (width) + "x" + juce::String (height) + "x24";
        if (! server.start (juce::StringArray { xvfb.getFullPathName(), name, "-screen", "0", size, "-nolisten", "tcp",
                                                "-noreset" }))
            continue;
        // The socket appears before the server takes connections: on a
        // loaded machine only a display that opens counts as started. The
        // server must not reset when its last client leaves, or the next
        // run's connection can land in the middle of the reset.
        started = waitFor ([this] { return juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
                                           && xscreen::Display (name.toStdString()).isOpen(); },
                           20000)
                  && server.isRunning();
        if (! started)
            endServer();
    }
}

OwnScreen::~OwnScreen() { endServer(); }

void OwnScreen::endServer()
{
    // A killed server leaves its lock and socket in /tmp, and each one left
    // takes a display number from every later run.
    server.signal (SIGTERM);
    if (! server.waitForEnd (10000))
        server.kill();
}

std::unique_ptr<xscreen::Display> OwnScreen::connect() const
{
    std::unique_ptr<xscreen::Display> display;
    const bool opened = waitFor ([&] { display = std::make_unique<xscreen::Display> (name.toStdString());
                                       return display->isOpen(); },
                                 20000);
    return opened ? std::move (display) : nullptr;
}

juce::String whyNotRunnable (const juce::File& program, const OwnScreen& screen)
{
    if (! program.existsAsFile())
        return "no " + program.getFileName().quoted() + " built";
    if (! screen.started)
        return "no Xvfb to run " + program.getFileName().quoted() + " on";
    return {};
}
} // namespace uirig

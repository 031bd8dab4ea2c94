#pragma once

// An X screen of a test's own (an Xvfb server, 1920 x 1200 unless a test
// asks for another size, on a free display number) for tests that run the real application and grab what its
// window shows, so nothing else running can cover the window. Real processes
// take real time, so these tests wait with waitFor (a bounded poll), unlike
// every other editor test.

#include "JuceIncludes.h"
#include "ui/XScreen.h"
#include "ui/kit/ChildProgram.h"

#include <functional>
#include <memory>

namespace uirig
{
/** Polls `condition` every 50 ms for at most `milliseconds`; its last answer. */
bool waitFor (std::function<bool()> condition, int milliseconds);

/** Pixels grabbed from a display, as an RGB image. */
juce::Image toImage (const xscreen::Grab& grab);

/** Whether display `number` is free for a server of the test's own: neither
    its lock nor its socket is there, or its lock names a process that has
    gone (a server that was killed, whose files a new server replaces). */
bool displayNumberFree (int number);

class OwnScreen
{
public:
    /** Starts the server; `started` tells whether a display opened. */
    explicit OwnScreen (int width = 1920, int height = 1200);
    /** Asks the server to end, so that it removes its lock and socket, and
        kills it if it does not. */
    ~OwnScreen();

    /** A connection to this screen, tried for up to 20 s (a loaded machine
        may refuse one for a moment); null when none opened. */
    std::unique_ptr<xscreen::Display> connect() const;

    bool started = false;
    int number = 0;
    juce::String name; ///< ":<number>", for DISPLAY

private:
    void endServer();

    ChildProgram server;
};

/** Why a test that runs `program` on `screen` cannot run here: the program
    was not built, or no X server started. Empty when it can run. */
juce::String whyNotRunnable (const juce::File& program, const OwnScreen& screen);
} // namespace uirig

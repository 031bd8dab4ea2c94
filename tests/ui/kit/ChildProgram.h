#pragma once

// A program a test runs as a child of its own: the application or the panel
// host on the test's screen, or the screen's X server.
//
// The framework draws each window through shared-memory images that it
// removes only as it closes the window, so a program that is killed leaves
// them to the system (about 6 MB each, outliving the X server and the test)
// until the machine restarts. A child that has ended but is not yet reaped
// still holds its pid, so the segments whose creator is that pid are its own
// and no one else's: they are removed then, before the pid is given up.
// Whoever else runs on the machine at the same time keeps every segment of
// theirs.
//
// Called from the test's thread only.

#include "JuceIncludes.h"

#include <sys/types.h>

namespace uirig
{
/** How many shared-memory segments created by `pid` the system holds,
    those marked for removal but still mapped somewhere included. */
int segmentsCreatedBy (pid_t pid);

/** Removes the shared-memory segments created by `pid`, which must have
    ended and not yet been reaped. One still mapped elsewhere (by the X
    server, until it hears the program has gone) is freed by the system
    once that lets go. How many were removed. */
int removeSegmentsLeftBy (pid_t pid);

class ChildProgram
{
public:
    ChildProgram() = default;
    /** Kills the program if it still runs, then cleans up after it. */
    ~ChildProgram();

    /** Starts `command` (the program's path first) with its output
        discarded; false when it did not start. */
    bool start (const juce::StringArray& command);

    /** Whether it runs; once it has ended, what it left behind is removed
        and it is reaped. */
    bool isRunning();
    /** Waits at most `milliseconds` for it to end; whether it has. */
    bool waitForEnd (int milliseconds);
    /** Sends it `signalNumber` (SIGINT asks a program to quit). */
    void signal (int signalNumber);
    /** Kills it and waits (bounded) until it has ended; whether it has. */
    bool kill();

    /** The exit code, 128 plus the signal's number when a signal ended it
        (as a shell says it), -1 before it has ended. */
    int exitCode() const { return code; }
    pid_t pid() const { return child; }

private:
    pid_t child = 0;
    bool ended = true;
    int code = -1;

    JUCE_DECLARE_NON_COPYABLE (ChildProgram)
};
} // namespace uirig

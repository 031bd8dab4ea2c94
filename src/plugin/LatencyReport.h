#pragma once

#include "fx/Chain.h"
#include "plugin/MessageThreadHold.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

/*  The latency the host is told of, and the one lock it is told under.

    Two threads tell it: the host's own, which prepares the instrument and
    reports the latency at once, and the message thread, which reports it
    after a LIVE switch applied on the audio thread changed the look-ahead.
    The framework keeps the latency in a plain integer, and the VST3 wrapper
    compares each report with the last one it passed on to decide whether the
    host hears of it: both are written by whoever reports, so every report is
    made under one lock, and the latency is computed under it too. The host
    thus hears of each change once, and its last report is of the latency as
    it stands: a message thread that had computed the latency before a new
    preparation cannot report the old one after it.

    The lock is held while the framework tells its listeners, and on the
    message thread the VST3 wrapper's listener calls into the host
    (restartComponent). A host that holds a lock of its own around an
    activation and takes it in that call would leave the two threads
    waiting on each other, so a report waits for the lock at most as long as
    a host's call waits for the message thread, and then goes on without it
    with one line on standard error: the message thread holding it has
    written all it writes and waits in the host for the caller. The lock is
    recursive, as a host may activate the plug-in again from inside the
    report on the same thread.

    The terms the latency is computed from are atomics: the chain's own, and
    the output stage's look-ahead and the LIVE mode in use, which the
    preparation and the switch's apply step set between blocks. */
class LatencyReport
{
public:
    LatencyReport (juce::AudioProcessor& processorToTell, const qv::fx::Chain& effects) noexcept
        : processor (processorToTell), chain (effects)
    {
    }

    /** The output stage's look-ahead and the LIVE mode now in use; between
        blocks (the preparation, the LIVE switch's apply step). */
    void takeOutputStage (int limiterLookAhead, bool live) noexcept;

    /** The latency as the stages stand now, in samples; any thread. */
    int current() const noexcept;

    /** Tells the host the latency as it stands now, under the lock: the
        preparation on the host's thread, and the message thread after a LIVE
        switch. Never on the audio thread. */
    void report (std::chrono::milliseconds bound = qv::MessageThreadHold::hostCallBound);

private:
    /** Takes the lock, or takes it once more on the thread that holds it;
        false when it was not free within the bound. */
    bool enter (std::chrono::milliseconds bound);
    void leave();

    juce::AudioProcessor& processor;
    const qv::fx::Chain& chain;
    std::atomic<bool> liveApplied { true };
    std::atomic<int> lookAhead { 48 };

    // The lock is built on a mutex and a condition: the standard library's
    // timed mutexes wait in a call that ThreadSanitizer does not see.
    std::mutex guard;
    std::condition_variable freed;
    std::thread::id holder;
    int depth = 0;
};

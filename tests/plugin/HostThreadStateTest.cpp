#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "plugin/MessageThreadHold.h"
#include "plugin/OrvoProcessor.h"
#include "support/DiagnosticLines.h"
#include "support/HostThread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host_thread_state_test
{

// A host that saves and restores the instrument on a thread of its own while
// a message thread runs the processor's timers and async callbacks: the VST3
// wrapper on Linux runs such a message thread until the host shows an editor,
// and hosts call setState / getState from their own threads meanwhile. The
// wrapper parks that thread around each call as takeForHostCall does; here
// the test's main thread is the message thread and dispatches all along.
namespace
{
using namespace std::chrono_literals;

juce::MemoryBlock saved (OrvoProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Factory presets with every other parameter moved to a random place, as a
// host would have saved them, each with what saving it again right after
// restoring it gives (restored and saved on the message thread, nothing else
// running). Random 0..1 values are ones whose real value does not always give
// back the same 0..1 value to the bit: restoring them leaves the parameter
// tree work for its flush.
struct Snapshot
{
    juce::MemoryBlock block;
    juce::MemoryBlock savedAgain;
};

std::vector<Snapshot> presetSnapshots (int count)
{
    std::vector<Snapshot> snapshots;
    OrvoProcessor source;
    count = std::min (count, source.getNumPrograms());
    for (int i = 0; i < count; ++i)
    {
        source.setCurrentProgram (i);
        juce::Random random (i + 1);
        const auto& parameters = source.getParameters();
        for (int p = i % 2; p < parameters.size(); p += 2)
            parameters[p]->setValueNotifyingHost (random.nextFloat());
        Snapshot snapshot;
        snapshot.block = saved (source);
        OrvoProcessor fresh;
        fresh.setStateInformation (snapshot.block.getData(), (int) snapshot.block.getSize());
        snapshot.savedAgain = saved (fresh);
        snapshots.push_back (std::move (snapshot));
    }
    return snapshots;
}

// A host call as the wrapper makes it: the message thread parked around it.
template <typename Work>
bool asTheWrapperDoes (Work&& work, std::chrono::milliseconds bound = testsupport::messageThreadComesWithin)
{
    qv::MessageThreadHold hold;
    qv::MessageThreadHold::takeForHostCall (hold, true, bound);
    const bool held = hold.isHeld();
    work();
    return held;
}

// Stands in for the wrapper's component restarter and the host behind it:
// told of a new latency on the message thread, it calls the host, which
// takes a lock of its own there.
class HostCalledOnLatencyChange final : public juce::AudioProcessorListener
{
public:
    explicit HostCalledOnLatencyChange (std::mutex& lockToTake) : hostLock (lockToTake) {}

    std::atomic<bool> entered { false };
    std::atomic<bool> gotTheLock { false };
    std::atomic<bool> gaveUp { false };

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        entered = true;
        // Waits for the lock as a host would, but gives up after a long
        // while so that a deadlock fails the test instead of hanging it:
        // far longer than a restore takes on a loaded machine.
        const auto until = std::chrono::steady_clock::now() + testsupport::messageThreadComesWithin;
        while (! hostLock.try_lock())
        {
            if (std::chrono::steady_clock::now() > until)
            {
                gaveUp = true;
                return;
            }
            std::this_thread::sleep_for (1ms);
        }
        gotTheLock = true;
        hostLock.unlock();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

private:
    std::mutex& hostLock;
};

/** On the host's thread, with its lock held: leaves LIVE, which adds the
    look-ahead to the latency, and plays until the message thread reports it
    into the host, which waits there for the lock. False if it never came. */
bool leaveLiveUntilTheReportWaitsInTheHost (OrvoProcessor& processor, const HostCalledOnLatencyChange& host)
{
    testsupport::setParameter (processor, "live", 0.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
        processor.processBlock (buffer, midi);
    const auto enteredBy = std::chrono::steady_clock::now() + testsupport::messageThreadComesWithin;
    while (! host.entered && std::chrono::steady_clock::now() < enteredBy)
        std::this_thread::sleep_for (1ms);
    return host.entered;
}
} // namespace

TEST (HostThreadState, RestoresAndSavesOffTheMessageThreadConcurrentWithItsCallbacks)
{
    const auto snapshots = presetSnapshots (6);
    ASSERT_GE (snapshots.size(), 2u);

    OrvoProcessor processor;
    testsupport::prepare (processor, 48000.0, 256);

    // Between rounds a parameter moves, as a host's automation would: the
    // message thread's flush keeps its 20 ms pace and always finds work.
    auto* moved = processor.getParameters()[0];
    int mismatches = 0;
    int unheld = 0;
    int rounds = 0;
    testsupport::onHostThread ([&]
    {
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        for (; std::chrono::steady_clock::now() < until || rounds < 24; ++rounds)
        {
            const auto& snapshot = snapshots[(size_t) rounds % snapshots.size()];
            if (! asTheWrapperDoes ([&] { processor.setStateInformation (snapshot.block.getData(), (int) snapshot.block.getSize()); }))
                ++unheld;
            // A flush on the message thread lands here, walking up to the
            // root's listeners as the restore's rewrite of the MIDI mappings
            // did (a save flushes on the host thread instead).
            std::this_thread::sleep_for (25ms);
            juce::MemoryBlock block;
            if (! asTheWrapperDoes ([&] { block = saved (processor); }))
                ++unheld;
            if (block != snapshot.savedAgain)
                ++mismatches;
            for (int i = 0; i < 10; ++i)
            {
                moved->setValueNotifyingHost ((float) ((rounds + i) % 10) / 10.0f);
                std::this_thread::sleep_for (1ms);
            }
        }
    });

    EXPECT_EQ (unheld, 0) << "the message thread was free to come";
    EXPECT_EQ (mismatches, 0) << "of " << rounds << " restores, a save right after gave another state";
    processor.releaseResources();
}

TEST (HostThreadState, AHostHoldingItsLockAroundARestoreWhileTheMessageThreadCallsItConcurrentlyDoesNotDeadlock)
{
    const auto snapshots = presetSnapshots (2);
    ASSERT_EQ (snapshots.size(), 2u);

    OrvoProcessor processor;
    testsupport::prepare (processor, 48000.0, 256);
    ASSERT_EQ (processor.getLatencySamples(), 0);
    std::mutex hostLock;
    HostCalledOnLatencyChange host (hostLock);
    processor.addListener (&host);

    constexpr auto bound = 300ms;
    bool held = true;
    bool messageThreadWasInTheHost = false;
    auto waited = 0ms;
    juce::MemoryBlock block;
    testsupport::onHostThread ([&]
    {
        const std::lock_guard<std::mutex> hostLocked (hostLock);
        messageThreadWasInTheHost = leaveLiveUntilTheReportWaitsInTheHost (processor, host);

        // The host restores, its lock still held.
        const auto start = std::chrono::steady_clock::now();
        held = asTheWrapperDoes ([&]
        {
            processor.setStateInformation (snapshots[1].block.getData(), (int) snapshots[1].block.getSize());
            block = saved (processor);
        }, bound);
        waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    });
    processor.removeListener (&host);

    ASSERT_TRUE (messageThreadWasInTheHost);
    EXPECT_FALSE (held) << "the message thread, waiting in the host, cannot have been parked";
    EXPECT_GE (waited.count(), bound.count()) << "ms";
    EXPECT_LT (waited.count(), (bound + 60s).count()) << "ms";
    EXPECT_TRUE (host.gotTheLock) << "the message thread went on once the host's call returned";
    EXPECT_FALSE (host.gaveUp) << "the two threads waited on each other";
    EXPECT_EQ (block, snapshots[1].savedAgain);
    EXPECT_GT (processor.getLatencySamples(), 0) << "the new latency was reported";
}

TEST (HostThreadState, AHostHoldingItsLockAroundAnActivationGoesOnPastTheLatencyReportWaitingInIt)
{
    OrvoProcessor processor;
    testsupport::prepare (processor, 48000.0, 256);
    std::mutex hostLock;
    HostCalledOnLatencyChange host (hostLock);
    processor.addListener (&host);

    bool messageThreadWasInTheHost = false;
    int lines = 0;
    testsupport::onHostThread ([&]
    {
        const std::lock_guard<std::mutex> hostLocked (hostLock);
        // The report waits in the host holding its own lock.
        messageThreadWasInTheHost = leaveLiveUntilTheReportWaitsInTheHost (processor, host);

        // The host activates the plug-in again, its lock still held.
        lines = testsupport::diagnosticLines ([&]
        {
            processor.releaseResources();
            testsupport::prepare (processor, 48000.0, 256);
        });
    });
    processor.removeListener (&host);

    ASSERT_TRUE (messageThreadWasInTheHost);
    EXPECT_EQ (lines, 1) << "the activation should say once that it went on without the report's lock";
    EXPECT_TRUE (host.gotTheLock) << "the message thread went on once the host's call returned";
    EXPECT_FALSE (host.gaveUp) << "the two threads waited on each other";
    EXPECT_EQ (processor.getLatencySamples(), 424);
}

} // namespace host_thread_state_test

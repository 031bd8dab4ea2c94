#include <gtest/gtest.h>

#include "engine/global/GlobalSourcesRig.h"
#include "engine/SimulatedTransport.h"
#include "support/AllocationCounter.h"

namespace joystick_recorder_sources_test
{

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 480; // 10 ms

struct JoystickSourcesTest : ::testing::Test
{
    globalrig::GlobalSourcesRig rig { fs, blockSize };
    qv::JoystickRecorder& recorder = rig.recorder;
    juce::AudioBuffer<float> io { 4, blockSize };
    std::size_t audioThreadAllocations = 0;
    testsupport::ScriptedPlayHead playHead;
    std::optional<testsupport::SimulatedTransport> host; // a playing host, when set

    JoystickSourcesTest() { io.clear(); }

    void setStick (float x, float y)
    {
        for (const auto& [id, value] : { std::pair { "joyX", x }, std::pair { "joyY", y } })
        {
            ASSERT_NE (rig.tree.getParameter (id), nullptr) << id;
            rig.set (id, value);
        }
    }

    /** Renders sub-blocks as the block loop does: the tempo step (with the
        given MIDI in the first block), then the global sources. */
    void render (int subBlocks, const juce::MidiBuffer& midi = {})
    {
        const juce::MidiBuffer none;
        testsupport::AllocationCounter counter;
        for (int b = 0; b < subBlocks; ++b)
        {
            if (host)
                playHead.info = host->info();
            rig.runTempoStep (b == 0 ? midi : none, blockSize, host ? &playHead : nullptr);
            rig.render (io, 0, blockSize);
            if (host)
                host->play (blockSize);
        }
        audioThreadAllocations += counter.allocations();
    }

    static juce::MidiBuffer songPosition (int sixteenths)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::songPositionPointer (sixteenths), 0);
        return midi;
    }

    float lastX() const { return rig.last (4, blockSize); }
    float lastY() const { return rig.last (5, blockSize); }
};
} // namespace

TEST_F (JoystickSourcesTest, ARecordedGestureDrivesTheJoystickSources)
{
    setStick (0.0f, 0.5f);
    recorder.armed.store (true);
    render (1);

    // Half a second left, half a second right, then REC off with the stick
    // resting on the right.
    setStick (-0.8f, 0.5f);
    render (50);
    EXPECT_TRUE (recorder.recording.load());
    setStick (0.8f, 0.5f);
    render (50);
    recorder.armed.store (false);
    render (1);
    ASSERT_TRUE (recorder.playing.load());
    EXPECT_EQ (recorder.pointCount.load(), 200);

    struct Check
    {
        int subBlocks; // rendered before the check
        float x;       // the smoothed joystick X source at the end
    };
    const Check checks[] = { { 39, -0.8f }, { 50, 0.8f }, { 50, -0.8f }, { 50, 0.8f } }; // 0.4, 0.9, 1.4, 1.9 s
    for (const auto& c : checks)
    {
        render (c.subBlocks);
        EXPECT_NEAR (lastX(), c.x, 1.0e-3f) << "the loop, not the resting stick, drives X";
        EXPECT_NEAR (lastY(), 0.5f, 1.0e-3f);
        EXPECT_NEAR (recorder.outputX.load(), c.x, 1.0e-6f);
    }

    // Touching the stick hands the sources back to it.
    setStick (0.2f, -0.3f);
    render (30);
    EXPECT_FALSE (recorder.playing.load());
    EXPECT_NEAR (lastX(), 0.2f, 1.0e-3f);
    EXPECT_NEAR (lastY(), -0.3f, 1.0e-3f);

    EXPECT_EQ (audioThreadAllocations, 0u);
}

TEST_F (JoystickSourcesTest, ABusyRecorderLeavesTheLiveStick)
{
    setStick (0.4f, -0.4f);
    render (1);
    recorder.armed.store (true);
    render (1);
    setStick (-0.6f, -0.4f);
    render (20);
    recorder.armed.store (false);
    setStick (0.7f, 0.1f);
    {
        const juce::SpinLock::ScopedLockType saving (recorder.lock);
        render (30);
    }
    EXPECT_NEAR (lastX(), 0.7f, 1.0e-3f);
    EXPECT_NEAR (lastY(), 0.1f, 1.0e-3f);
    EXPECT_TRUE (recorder.recording.load()) << "the recorder skipped those sub-blocks";

    render (1);
    EXPECT_FALSE (recorder.recording.load());
    EXPECT_TRUE (recorder.playing.load());
    EXPECT_NEAR (recorder.outputX.load(), -0.6f, 1.0e-6f);
}

TEST_F (JoystickSourcesTest, ASyncedGestureFollowsTheSongPosition)
{
    // A take of 2.1 s at 120 BPM (4 beats): 1 s left, then 1.1 s right.
    setStick (0.0f, 0.0f);
    recorder.armed.store (true);
    render (1);
    setStick (-0.8f, 0.0f);
    render (100);
    setStick (0.8f, 0.0f);
    render (110);
    recorder.armed.store (false);
    render (1);
    ASSERT_TRUE (recorder.playing.load());
    ASSERT_EQ (recorder.beats.load(), 4.0);
    recorder.synced.store (true);

    struct Check
    {
        int sixteenths; // song position set at the first sub-block, -1: none
        int subBlocks;  // 0.2 beats each at 120 BPM
        float x;
    };
    const Check checks[] = {
        { 0, 20, -0.8f },   // beat 0 -> 0.4: 0.2 s into the take
        { 10, 20, 0.8f },   // beat 2.5 -> 2.9: 1.45 s
        { -1, 80, -0.8f },  // beat 4.5: the loop restarted after 4 beats, not 2.1 s
        { 30, 20, 0.8f },   // beat 7.5 -> 7.9: 1.95 s
    };
    for (const auto& c : checks)
    {
        SCOPED_TRACE (c.sixteenths);
        render (c.subBlocks, c.sixteenths >= 0 ? songPosition (c.sixteenths) : juce::MidiBuffer());
        EXPECT_NEAR (lastX(), c.x, 1.0e-3f);
        EXPECT_TRUE (recorder.playing.load());
    }
    EXPECT_EQ (audioThreadAllocations, 0u);
}

TEST_F (JoystickSourcesTest, AFreeGestureKeepsItsPlaceOnAPlayingHostsTimeline)
{
    host.emplace();

    // A take of 1 s recorded while the host plays from its start: the first
    // half left, the second half right.
    setStick (0.0f, 0.0f);
    recorder.armed.store (true);
    render (1);
    setStick (-0.8f, 0.0f);
    render (50);
    setStick (0.8f, 0.0f);
    render (50);
    recorder.armed.store (false);
    render (1);
    ASSERT_TRUE (recorder.playing.load());
    ASSERT_EQ (recorder.length.load(), 1.0);

    struct Check
    {
        double jumpTo; // host seconds
        float x;       // after 0.2 s more
    };
    const Check checks[] = { { 0.6, 0.8f }, { 0.1, -0.8f }, { 2.55, 0.8f } };
    for (const auto& c : checks)
    {
        SCOPED_TRACE (c.jumpTo);
        host->sample = host->originSample = (std::int64_t) (c.jumpTo * fs);
        host->originPosition = c.jumpTo * 2.0;
        render (20);
        EXPECT_NEAR (lastX(), c.x, 1.0e-3f) << "the loop sits at the host's time, modulo its length";
    }
    EXPECT_TRUE (recorder.playing.load());
}

} // namespace joystick_recorder_sources_test

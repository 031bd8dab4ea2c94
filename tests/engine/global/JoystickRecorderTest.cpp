/*
 * Tests drive a JoystickRecorder through a JoystickRig: each test sets the recorder's atomic
 * controls (armed, synced, command), calls rig.run with a stick position, a sample count and a
 * block size, then reads back the atomic state (recording, playing, pointCount, length, bpm,
 * beats, changeCount) and the rig's output buffers. Together they show that movement while armed
 * starts a take, that points fall on a 5 ms grid, and that takes loop freely or follow tempo and
 * song position. They also show that touching the stick stops playback, that a held lock makes the
 * recorder skip work rather than wait, and that recording and playback never allocate.
 */
#include <gtest/gtest.h>

#include "engine/global/JoystickRecorder.h"
#include "engine/global/JoystickRecorderRig.h"
#include "support/AllocationCounter.h"

namespace joystick_recorder_test
{

using testrig::JoystickRig;

namespace
{
// At this rate one 5 ms grid point is 240 samples, so one second of movement yields 200 points and
// 120 BPM is 2 beats per second.
constexpr double rate = 48000.0;

/** A rig whose recorder loops a take of the given length, recorded at 120 BPM
    in sub-blocks of 240 samples (one grid point each), with the stick
    resting where the gesture ended. */
struct PlayingRig
{
    // The gesture is recorded in 240-sample blocks, so each block lands on exactly one grid point;
    // recordGesture returns the index of the last one.
    explicit PlayingRig (std::int64_t samples)
    {
        last = rig.recordGesture (samples, 240);
        // Resting at the last gesture position means later runs at restX/restY do not count as
        // touching the stick.
        restX = JoystickRig::gestureX (last);
        restY = JoystickRig::gestureY (last);
    }

    JoystickRig rig;
    int last = 0;
    float restX = 0.0f, restY = 0.0f;
};

// Checks the half-open range [from, to); an empty range is true.
bool allEqual (const std::vector<float>& values, std::size_t from, std::size_t to, float expected)
{
    for (auto i = from; i < to; ++i)
        if (values[i] != expected)
            return false;
    return true;
}
} // namespace

TEST (JoystickRecorder, OneSecondOfMovementRecordsTwoHundredPointsFiveMsApart)
{
    // A block of 480 holds two grid points, 512 does not divide 240, 4096 holds many and 7 splits
    // each point across blocks, so recording cannot depend on the host's block size.
    for (const int blockSize : { 480, 512, 4096, 7 })
    {
        SCOPED_TRACE (blockSize);
        JoystickRig rig (rate);
        auto& recorder = rig.recorder;

        recorder.armed.store (true);
        // 4800 samples at one position while armed must not start a take.
        rig.run (4800, 0.25f, -0.5f, blockSize);
        EXPECT_FALSE (recorder.recording.load()) << "a still stick records nothing";
        EXPECT_EQ (recorder.pointCount.load(), 0);

        // Moving by 0.001 starts the take in that very sub-block; the stick
        // then keeps moving, one position per sub-block, for 48000 samples.
        const auto positionOfBlock = [] (int j) { return 0.251f + 0.0005f * (float) j; };
        // j counts host blocks; the last run may be shorter so the movement totals exactly 48000
        // samples.
        int j = 0;
        for (int done = 0; done < 48000; done += blockSize, ++j)
        {
            rig.run (std::min (blockSize, 48000 - done), positionOfBlock (j), -0.5f, blockSize);
            EXPECT_TRUE (recorder.recording.load());
        }
        recorder.armed.store (false);
        // One more block at the last position after disarming lets the recorder see the disarm and
        // close the take.
        rig.run (blockSize, positionOfBlock (j - 1), -0.5f, blockSize);

        EXPECT_FALSE (recorder.recording.load());
        EXPECT_FALSE (recorder.armed.load());
        EXPECT_TRUE (recorder.playing.load());
        // changeCount counts completed takes: one here.
        EXPECT_EQ (recorder.changeCount.load(), 1);
        EXPECT_EQ (recorder.length.load(), 1.0);
        EXPECT_EQ (recorder.bpm.load(), 120.0);
        // 1 s at 120 BPM is 2 beats.
        EXPECT_EQ (recorder.beats.load(), 2.0);
        ASSERT_EQ (recorder.pointCount.load(), 200);
        for (int k = 0; k < 200; ++k)
        {
            const auto& point = recorder.points[(size_t) k];
            ASSERT_EQ (point.t, (float) (k * 0.005)) << k;
            // The point at k*240 samples was taken in host block k*240/blockSize; e.g. block size
            // 512 and k = 3 gives 720/512 = 1, so x is positionOfBlock(1).
            ASSERT_EQ (point.x, positionOfBlock (k * 240 / blockSize)) << k;
            ASSERT_EQ (point.y, -0.5f) << k;
        }
    }
}

TEST (JoystickRecorder, TakeEndsByItselfAtTheLimitAndLoopsFromThatSample)
{
    struct Case
    {
        double sampleRate;
        int points;
        double length;
        int loopStartInBlock; // sample of the 1000-sample block where the take ends
    };
    const Case cases[] = {
        { 48000.0, 11999, (double) (float) (2879760.0 / 48000.0), 760 },
        { 44100.0, 11973, 60.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        JoystickRig rig (c.sampleRate);
        auto& recorder = rig.recorder;
        recorder.armed.store (true);
        // Position -1 sets the stick at rest before the gesture, so the take starts in the first
        // block of the loop below.
        rig.run (1000, JoystickRig::gestureX (-1), 0.0f, 1000);

        int k = 0;
        // Feeds at most 70 s of 1000-sample blocks, stopping as soon as pointCount becomes
        // non-zero, which happens only when the take has ended by itself.
        for (; k < 70 * (int) c.sampleRate / 1000 && recorder.pointCount.load() == 0; ++k)
        {
            // Cleared each block so outX holds only the block in which the take ended.
            rig.clearOutput();
            rig.run (1000, JoystickRig::gestureX (k), 0.0f, 1000);
        }

        EXPECT_FALSE (recorder.recording.load());
        EXPECT_FALSE (recorder.armed.load()) << "REC turns itself off";
        EXPECT_TRUE (recorder.playing.load());
        EXPECT_EQ (recorder.pointCount.load(), c.points);
        EXPECT_LE (recorder.pointCount.load(), qv::JoystickRecorder::maxPoints);
        EXPECT_EQ (recorder.length.load(), c.length);
        EXPECT_LT (recorder.points[(size_t) c.points - 1].t, recorder.length.load());

        // The loop starts at the sample where the limit fell, from its first point.
        EXPECT_EQ (rig.outX[(size_t) c.loopStartInBlock], recorder.points[0].x);
        // Before the loop starts, the output is still the live stick, which sits at the last
        // gesture position fed.
        EXPECT_TRUE (allEqual (rig.outX, 0, (size_t) c.loopStartInBlock, JoystickRig::gestureX (k - 1)));
    }
}

TEST (JoystickRecorder, FreeLoopReplaysTheGestureEveryTakeLength)
{
    PlayingRig playing (72000); // 1.5 s
    auto& rig = playing.rig;
    EXPECT_EQ (rig.recorder.length.load(), 1.5);
    ASSERT_EQ (rig.recorder.pointCount.load(), 300);

    // About 3 s of playback at the rest position: two passes of the 1.5 s take, read back in
    // 512-sample blocks.
    rig.run (3 * 48000 - 240, playing.restX, playing.restY, 512);
    EXPECT_TRUE (rig.recorder.playing.load());

    for (int k = 0; k < 300; ++k)
    {
        // Each grid point reappears on its own sample, k*240, in the first pass.
        ASSERT_NEAR (rig.outX[(size_t) k * 240], JoystickRig::gestureX (k), 1.0e-5f) << k;
        ASSERT_NEAR (rig.outY[(size_t) k * 240], JoystickRig::gestureY (k), 1.0e-5f) << k;
    }

    EXPECT_NEAR (rig.outX[96000], rig.outX[24000], 1.0e-5f) << "2.0 s plays what 0.5 s played";
    // A 97-sample stride checks that the second 1.5 s (72000 samples) repeats the first.
    for (std::size_t s = 0; s < 72000; s += 97)
        ASSERT_NEAR (rig.outX[s + 72000], rig.outX[s], 1.0e-5f) << s;
}

TEST (JoystickRecorder, SyncedLoopFollowsTempoAndSongPosition)
{
    // 2.1 s at 120 BPM is 4.2 beats; the test expects the take to count as 4 beats, so the synced
    // loop restarts every 2 s.
    PlayingRig playing (100800); // 2.1 s at 120 BPM
    auto& rig = playing.rig;
    EXPECT_EQ (rig.recorder.beats.load(), 4.0);
    EXPECT_EQ (rig.recorder.bpm.load(), 120.0);
    rig.recorder.synced.store (true);

    // Each call stops playback, lets one grid block pass so the STOP is taken, sets the host tempo
    // and song position, then replays from the start and returns that run's output.
    const auto play = [&] (double tempo, bool songPositions, double startBeat, int seconds)
    {
        rig.recorder.command.store (0);
        rig.run (240, playing.restX, playing.restY);
        rig.tempo = tempo;
        rig.songPositions = songPositions;
        rig.songBeat = startBeat;
        rig.clearOutput();
        rig.recorder.command.store (1);
        rig.run ((std::int64_t) seconds * 48000, playing.restX, playing.restY, 512);
        EXPECT_TRUE (rig.recorder.playing.load());
        return rig.outX;
    };

    const auto at120 = play (120.0, true, 0.0, 6);
    const auto at60 = play (60.0, true, 0.0, 10);
    // With songPositions false the rig supplies no beat positions, so only the tempo can pace the
    // loop.
    const auto at60WithoutSong = play (60.0, false, 0.0, 10);
    // Beat 1 at 120 BPM is 0.5 s, i.e. 24000 samples into the take.
    const auto fromBeatOne = play (120.0, true, 1.0, 2);

    // 400 points are 2 s at 120 BPM: the whole 4-beat loop.
    for (int k = 0; k < 400; ++k)
        ASSERT_NEAR (at120[(size_t) k * 240], JoystickRig::gestureX (k), 1.0e-5f) << "take time = beat / 2 at its own 120 BPM";

    for (std::size_t s = 37; s < 96000; s += 89) // never on a loop boundary
    {
        ASSERT_NEAR (at120[s + 96000], at120[s], 1.0e-5f) << "restarts every 4 beats (2 s) at 120 BPM";
        // At 60 BPM each beat lasts twice as long, so sample 2s at 60 BPM matches sample s at 120
        // BPM.
        ASSERT_NEAR (at60[2 * s], at120[s], 1.0e-5f) << "plays twice as slowly at 60 BPM";
        ASSERT_NEAR (at60[s + 192000], at60[s], 1.0e-5f) << "restarts every 4 beats (4 s) at 60 BPM";
        ASSERT_NEAR (at60WithoutSong[2 * s], at60[2 * s], 1.0e-5f) << "without song positions the tempo drives it";
        if (s < 72000)
        {
            ASSERT_NEAR (fromBeatOne[s], at120[s + 24000], 1.0e-5f) << "starting at beat 1 plays from 0.5 s";
        }
    }
}

TEST (JoystickRecorder, TouchingTheStickTakesOver)
{
    struct Case
    {
        float dx, dy;
        bool keepsPlaying;
    };
    // A move of 5e-5 on either axis is too small to count as a touch; 1e-3 is large enough.
    const Case cases[] = {
        { 5.0e-5f, 0.0f, true },
        { 0.0f, -5.0e-5f, true },
        { 1.0e-3f, 0.0f, false },
        { 0.0f, 1.0e-3f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dx << ", " << c.dy);
        PlayingRig playing (24000);
        auto& rig = playing.rig;
        ASSERT_TRUE (rig.recorder.playing.load());

        rig.clearOutput();
        const float x = playing.restX + c.dx, y = playing.restY + c.dy;
        rig.run (480, x, y);
        // A large enough move stops playback within the same 480-sample run.
        EXPECT_EQ (rig.recorder.playing.load(), c.keepsPlaying);
        if (! c.keepsPlaying)
        {
            EXPECT_TRUE (allEqual (rig.outX, 0, 480, x)) << "the hand has the stick at once";
            EXPECT_TRUE (allEqual (rig.outY, 0, 480, y));
            EXPECT_EQ (rig.recorder.outputX.load(), x);

            // Going back to the rest position afterwards is still live input, not a resume.
            rig.run (480, playing.restX, playing.restY);
            EXPECT_FALSE (rig.recorder.playing.load()) << "returning the stick does not resume the loop";
            EXPECT_EQ (rig.outX.back(), playing.restX);
        }
    }
}

TEST (JoystickRecorder, ArmingAndDisarming)
{
    {
        SCOPED_TRACE ("disarmed before any movement");
        JoystickRig rig;
        rig.recorder.armed.store (true);
        // Armed, but the stick never moves, so no take starts.
        rig.run (4800, 0.3f, 0.3f);
        rig.recorder.armed.store (false);
        rig.run (480, 0.3f, 0.3f);
        // Moving after disarming records nothing.
        rig.run (480, 0.9f, 0.9f);
        EXPECT_FALSE (rig.recorder.recording.load());
        EXPECT_EQ (rig.recorder.pointCount.load(), 0);
        EXPECT_EQ (rig.recorder.changeCount.load(), 0);
    }
    {
        SCOPED_TRACE ("armed and disarmed during playback without moving");
        PlayingRig playing (24000);
        playing.rig.recorder.armed.store (true);
        // Arming during playback does not stop the loop; only a move starts a new take.
        playing.rig.run (4800, playing.restX, playing.restY);
        EXPECT_TRUE (playing.rig.recorder.playing.load());
        playing.rig.recorder.armed.store (false);
        playing.rig.run (480, playing.restX, playing.restY);
        EXPECT_TRUE (playing.rig.recorder.playing.load());
        EXPECT_EQ (playing.rig.recorder.pointCount.load(), 100);
    }
    {
        SCOPED_TRACE ("armed during playback, then moved: a new take replaces the old");
        PlayingRig playing (24000);
        auto& recorder = playing.rig.recorder;
        recorder.armed.store (true);
        playing.rig.run (480, playing.restX, playing.restY);
        // +0.01 exceeds the start threshold, so the take starts in this block and playback of the
        // old take stops.
        playing.rig.run (480, playing.restX + 0.01f, playing.restY);
        EXPECT_TRUE (recorder.recording.load());
        EXPECT_FALSE (recorder.playing.load());
        // 480 + 47520 = 48000 samples of take: 200 points after the disarm.
        playing.rig.run (48000 - 480, 0.5f, 0.5f);
        recorder.armed.store (false);
        playing.rig.run (480, 0.5f, 0.5f);
        EXPECT_TRUE (recorder.playing.load());
        EXPECT_EQ (recorder.pointCount.load(), 200);
        // Two completed takes: the one PlayingRig recorded and this one.
        EXPECT_EQ (recorder.changeCount.load(), 2);
    }

    struct Case
    {
        int samples;
        int points; // 0: dropped
    };
    // Takes under 960 samples are dropped with no points; 960 samples, four 240-sample grid
    // points, is the shortest kept here.
    const Case shortTakes[] = { { 1, 0 }, { 480, 0 }, { 959, 0 }, { 960, 4 } };
    for (const auto& c : shortTakes)
    {
        SCOPED_TRACE (testing::Message() << "take of " << c.samples << " samples");
        JoystickRig rig;
        rig.recorder.armed.store (true);
        rig.run (480, 0.0f, 0.0f);
        // The whole take is one block of c.samples, and the disarm below ends it.
        rig.run (c.samples, 0.2f, 0.0f, c.samples);
        rig.recorder.armed.store (false);
        rig.run (480, 0.2f, 0.0f);
        EXPECT_FALSE (rig.recorder.recording.load());
        EXPECT_EQ (rig.recorder.pointCount.load(), c.points);
        EXPECT_EQ (rig.recorder.playing.load(), c.points > 0);
        EXPECT_EQ (rig.recorder.changeCount.load(), c.points > 0 ? 1 : 0);
    }
}

TEST (JoystickRecorder, PlayAndStopRequests)
{
    {
        SCOPED_TRACE ("PLAY without a take");
        JoystickRig rig;
        rig.recorder.command.store (1);
        rig.run (480, 0.1f, 0.2f);
        EXPECT_FALSE (rig.recorder.playing.load());
        // A taken request is reset to -1 even when it cannot be followed; the output stays the
        // live stick.
        EXPECT_EQ (rig.recorder.command.load(), -1) << "the request is taken";
        EXPECT_EQ (rig.outX.back(), 0.1f);
    }
    {
        SCOPED_TRACE ("STOP, then PLAY again from the start");
        PlayingRig playing (24000);
        auto& rig = playing.rig;
        rig.run (4800, playing.restX, playing.restY);
        rig.recorder.command.store (0);
        rig.clearOutput();
        rig.run (480, playing.restX, playing.restY);
        EXPECT_FALSE (rig.recorder.playing.load());
        EXPECT_TRUE (allEqual (rig.outX, 0, 480, playing.restX));

        rig.recorder.command.store (1);
        rig.clearOutput();
        rig.run (480, playing.restX, playing.restY);
        EXPECT_TRUE (rig.recorder.playing.load());
        // PLAY after STOP restarts at the first recorded point, not where playback stopped.
        EXPECT_EQ (rig.outX[0], JoystickRig::gestureX (0));
        EXPECT_EQ (rig.recorder.outputX.load(), rig.outX.back());
    }
    {
        SCOPED_TRACE ("PLAY while recording");
        PlayingRig playing (24000);
        auto& recorder = playing.rig.recorder;
        recorder.armed.store (true);
        playing.rig.run (480, playing.restX, playing.restY);
        playing.rig.run (480, 0.0f, 0.0f);
        ASSERT_TRUE (recorder.recording.load());
        // PLAY during a take is ignored: recording continues and playback does not start.
        recorder.command.store (1);
        playing.rig.run (480, 0.0f, 0.0f);
        EXPECT_FALSE (recorder.playing.load());
        EXPECT_TRUE (recorder.recording.load());
    }
}

// Holding recorder.lock on the same thread that calls process shows the recorder does not block on
// it.
TEST (JoystickRecorder, AudioThreadNeverWaitsForTheLock)
{
    // Both rigs loop the same take; one finds the lock taken for one sub-block.
    // A recorder that waited for the lock would hang here (same thread).
    PlayingRig reference (24000), held (24000);
    reference.rig.clearOutput();
    held.rig.clearOutput();
    reference.rig.run (512, reference.restX, reference.restY);
    reference.rig.run (512, reference.restX, reference.restY);
    held.rig.run (512, held.restX, held.restY);

    held.rig.recorder.command.store (0);
    {
        // While this scope holds the lock the recorder must neither take the pending STOP nor
        // advance the loop.
        const juce::SpinLock::ScopedLockType saving (held.rig.recorder.lock);
        held.rig.run (512, held.restX, held.restY);
    }
    EXPECT_TRUE (allEqual (held.rig.outX, 512, 1024, held.restX)) << "the live stick plays meanwhile";
    EXPECT_EQ (held.rig.recorder.command.load(), 0) << "no request is taken";
    EXPECT_TRUE (held.rig.recorder.playing.load());

    // -1 means no request, so this block only checks loop timing.
    held.rig.recorder.command.store (-1);
    held.rig.run (512, held.restX, held.restY);
    // The held rig's third block equals the reference's second: the locked block did not advance
    // the loop.
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ (held.rig.outX[1024 + i], reference.rig.outX[512 + i]) << "no time passed for the loop";

    held.rig.recorder.command.store (0);
    held.rig.run (512, held.restX, held.restY);
    EXPECT_FALSE (held.rig.recorder.playing.load()) << "the request is taken once the lock is free";
}

TEST (JoystickRecorder, RecordingAndPlaybackNeverAllocate)
{
    qv::JoystickRecorder recorder;
    std::vector<float> x (512), y (512);
    std::vector<double> beats (512);

    qv::JoystickRecorder::Block block;
    block.numSamples = 512;
    block.sampleRate = rate;
    // Each call feeds one 512-sample block at one stick position, optionally with beat positions.
    const auto step = [&] (float stickX, bool song)
    {
        block.x = stickX;
        block.beatPositions = song ? beats.data() : nullptr;
        // Every step advances the beats by 512/24000, which is 120 BPM at 48 kHz (2 beats per
        // 48000 samples).
        for (auto& b : beats)
            b += 512.0 / 24000.0;
        recorder.process (block, x.data(), y.data());
    };

    // Created after the recorder and vectors so that only allocations during processing are
    // counted.
    testsupport::AllocationCounter counter;
    recorder.armed.store (true);
    step (0.0f, false);
    // 200 blocks of steadily increasing x: a take of 102400 samples.
    for (int k = 0; k < 200; ++k)
        step (0.001f * (float) (k + 1), false);
    recorder.armed.store (false);
    step (0.2f, false);
    const bool recorded = recorder.playing.load();
    for (int k = 0; k < 100; ++k)
        step (0.2f, false);
    recorder.synced.store (true);
    // Alternating blocks with and without beat positions exercises both synced paths.
    for (int k = 0; k < 100; ++k)
        step (0.2f, k % 2 == 0);
    const bool stillPlaying = recorder.playing.load();

    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_TRUE (recorded);
    EXPECT_TRUE (stillPlaying);
}

} // namespace joystick_recorder_test

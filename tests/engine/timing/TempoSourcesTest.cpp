/*
 * Drives the tempo step block by block to check how it chooses among internal tempo, host
 * transport and MIDI clock, and what positions it writes for each sample. The cases show the
 * source codes 0 for internal, 1 for host and 2 for MIDI clock. TempoRig owns the parameter tree,
 * four free runners, the step and an optional simulated host. Each runBlock delivers that block's
 * slice of the timed MIDI and hands the play head the host's state at the block start. It then
 * runs the step, advances the host and copies out the follower's tempo, source, per-sample beats,
 * host sample positions and timeline flags. The last test runs the whole processor and checks that
 * its published tempo and source match the step's choice.
 */
#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "engine/SimulatedTransport.h"
#include "engine/timing/TempoStep.h"
#include "params/ParameterLayout.h"
#include "support/BareProcessor.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <functional>
#include <optional>

namespace tempo_sources_test
{

using testsupport::ScriptedPlayHead;
using testsupport::SimulatedTransport;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 512;

struct TimedMessage
{
    // Absolute time in the run; runBlock turns it into an offset inside the block that contains
    // it.
    int time; // samples from the start of the run
    juce::MidiMessage message;
};

// A Song Position Pointer with status 0xF2 carries a 14-bit count of sixteenths, low 7 bits first.
// For example, 16 gives data bytes 0x10 and 0x00, four quarter notes, which is why the tests
// expect beat 4.
juce::MidiMessage songPosition (int sixteenths)
{
    return juce::MidiMessage (0xF2, sixteenths & 0x7F, (sixteenths >> 7) & 0x7F);
}

std::vector<TimedMessage> clockTicks (std::initializer_list<int> times)
{
    std::vector<TimedMessage> ticks;
    for (auto t : times)
        ticks.push_back ({ t, juce::MidiMessage::midiClock() });
    return ticks;
}

/** What the tempo step left after one block. */
struct BlockOutcome
{
    // Kept as float so the cases can compare it against float literals.
    float bpm;
    int source;
    // One entry per rendered sample of the block.
    std::vector<double> beats;
    // Host sample positions per sample; inside a loop they step back at the wrap.
    std::vector<std::int64_t> samples;
    qv::timing::BlockTimeline timeline;
};

/** Drives the tempo step block by block, with the given MIDI spread over the
    blocks and an optional host transport moved along. */
struct TempoRig
{
    testsupport::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "OrvoPL7", qv::params::createInstrumentLayout() };
    qv::timing::TempoStep::Runners freeRunners;
    qv::timing::TempoStep::RunnerParameters envelopes;
    // The step takes freeRunners and envelopes by reference, so those members must stay declared
    // before it to be constructed first.
    qv::timing::TempoStep step { freeRunners, envelopes };
    ScriptedPlayHead playHead;
    // Empty means there is no host, and runStep then hands the step a null play head.
    std::optional<SimulatedTransport> host;
    // Samples rendered so far; it marks where the next block starts in the run's time.
    std::int64_t elapsed = 0;

    // Attaches envelope parameters 0 to 3 and prepares the runners and the step at the test's rate
    // and block length before any block runs.
    TempoRig()
    {
        for (int e = 0; e < 4; ++e)
            envelopes[(size_t) e].attach (tree, e);
        for (auto& runner : freeRunners)
            runner.prepare (rate);
        step.prepare (rate, blockLength);
    }

    // The optional stores its own copy, so the tests must change rig.host, not the transport they
    // passed in.
    void attachHost (const SimulatedTransport& transport) { host = transport; }

    void runStep (const juce::MidiBuffer& midi, int n) { step.run (midi, n, host ? &playHead : nullptr); }

    // Only messages within [elapsed, elapsed + n) are added, so the same whole-run list can be
    // passed for every block and each message arrives exactly once.
    BlockOutcome runBlock (const std::vector<TimedMessage>& messages, int n = blockLength)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            if (m.time >= elapsed && m.time < elapsed + n)
                midi.addEvent (m.message, (int) (m.time - elapsed));

        // The play head is set before the host moves, so the step sees the host's position at the
        // start of this block.
        if (host)
            playHead.info = host->info();
        runStep (midi, n);
        if (host)
            host->play (n);
        elapsed += n;

        const auto& follower = step.getFollower();
        // The follower's arrays are rewritten by the next block, so the outcome copies the first n
        // entries now.
        BlockOutcome outcome { (float) follower.getTempo(), follower.getSource(), {}, {}, follower.getTimeline() };
        outcome.beats.assign (follower.getBeatPositions(), follower.getBeatPositions() + n);
        outcome.samples.assign (follower.getHostSamplePositions(), follower.getHostSamplePositions() + n);
        return outcome;
    }

    /** Runs blocks until the given sample lies inside the last one. */
    BlockOutcome runThrough (const std::vector<TimedMessage>& messages, std::int64_t sample)
    {
        // At least one block always runs. With checkedAt 1000, blocks end at 512 and then 1024,
        // and the second block is returned with the sample at index 1000 % 512 = 488.
        BlockOutcome last = runBlock (messages);
        while (elapsed <= sample)
            last = runBlock (messages);
        return last;
    }
};
} // namespace

TEST (TempoSources, MidiClockSetsTempoAndPosition)
{
    struct Case
    {
        const char* name;
        std::vector<TimedMessage> messages;
        std::int64_t checkedAt;      // run until this sample has been rendered
        float expectedBpm;
        int expectedSource;
        // Left empty when a case checks only tempo and source.
        std::optional<double> beatAtCheck; // beat position at checkedAt
    };

    // The song position is put before the tick so that both sit in block 0 in that order.
    auto sppThenTick = clockTicks ({ 100 });
    sppThenTick.insert (sppThenTick.begin(), { 0, songPosition (16) });
    auto startThenTicks = clockTicks ({ 10, 1010 });
    startThenTicks.insert (startThenTicks.begin(), { 0, juce::MidiMessage::midiStart() });

    // Each tick interval gives bpm = 60 * 48000 / (24 * interval), so 1000 samples read 120 BPM.
    // After intervals of 1000, 1000 and 1200, the expected interval moves a tenth of the
    // 200-sample error to 1020. A 100-sample interval would read 1200 BPM, so 400 is the clamp.
    // The 24600-sample pause does not change the 400-sample reading.
    const Case cases[] = {
        { "first tick measures nothing and counts as tick one", clockTicks ({ 0 }), 0, 120.0f, 2, 1.0 / 24.0 },
        { "ticks 1000 samples apart read 120 BPM from the second", clockTicks ({ 0, 1000 }), 1000, 120.0f, 2, {} },
        { "a tick 20 % late moves the interval by a tenth", clockTicks ({ 0, 1000, 2000, 3200 }), 3200,
          (float) (60.0 * rate / (24.0 * 1020.0)), 2, {} },
        { "a tick after a pause keeps the tempo", clockTicks ({ 0, 400, 800, 800 + 24000 + 600 }), 800 + 24000 + 600,
          (float) (60.0 * rate / (24.0 * 400.0)), 2, {} },
        { "fast clock is clamped to 400 BPM", clockTicks ({ 0, 100, 200 }), 200, 400.0f, 2, {} },
        { "song position 16 then a tick stays on beat 4", sppThenTick, 100, 120.0f, 2, 4.0 },
        { "start then a tick lands on beat 0", startThenTicks, 10, 120.0f, 2, 0.0 },
        { "start, the second tick lands on 1/24", startThenTicks, 1010, 120.0f, 2, 1.0 / 24.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoRig rig;
        const auto outcome = rig.runThrough (c.messages, c.checkedAt);
        EXPECT_FLOAT_EQ (outcome.bpm, c.expectedBpm);
        EXPECT_EQ (outcome.source, c.expectedSource);
        if (c.beatAtCheck)
        {
            // checkedAt % blockLength is the sample's index in the last block, because runThrough
            // stops on the block that contains it.
            EXPECT_DOUBLE_EQ (outcome.beats[(size_t) (c.checkedAt % blockLength)], *c.beatAtCheck);
        }
    }
}

TEST (TempoSources, SongPositionRunsFreelyUntilTheFirstTick)
{
    // Beat 4 at once, running at the tempo in use; the tick puts it back on 4.
    TempoRig rig;
    auto messages = clockTicks ({ 100 });
    messages.insert (messages.begin(), { 0, songPosition (16) });
    const auto outcome = rig.runBlock (messages);
    EXPECT_DOUBLE_EQ (outcome.beats[0], 4.0);
    // The step adds 2 / rate beats per sample, which is the internal 120 BPM, from beat 4 up to
    // the tick at sample 100.
    EXPECT_NEAR (outcome.beats[99], 4.0 + 99.0 * 2.0 / rate, 1e-12);
    EXPECT_DOUBLE_EQ (outcome.beats[100], 4.0);
    // While the clock is recent the position never runs past the next tick.
    EXPECT_LE (outcome.beats[511], 97.0 / 24.0);
}

TEST (TempoSources, ChoosesBetweenMidiClockHostAndInternalTempo)
{
    SimulatedTransport playingAt90;
    playingAt90.tempo = 90.0;

    SimulatedTransport stoppedAt100;
    stoppedAt100.tempo = 100.0;
    stoppedAt100.playing = false;

    SimulatedTransport nanTempo;
    nanTempo.reportedTempo = std::numeric_limits<double>::quiet_NaN();

    SimulatedTransport infiniteTempo;
    infiniteTempo.reportedTempo = std::numeric_limits<double>::infinity();

    SimulatedTransport noTempo;
    noTempo.reportsTempo = false;

    struct Case
    {
        const char* name;
        std::optional<SimulatedTransport> host;
        float expectedBpm;
        int expectedSource;
        double beatsPerSample; // how the free-running beat moves
    };
    // beatsPerSample is bpm / 60 / rate, so 120 BPM gives 2 / rate.
    const Case cases[] = {
        { "no host: internal 120", std::nullopt, 120.0f, 0, 2.0 / rate },
        { "host stopped: its tempo, beat running freely", stoppedAt100, 100.0f, 1, 100.0 / 60.0 / rate },
        { "host playing", playingAt90, 90.0f, 1, 90.0 / 60.0 / rate },
        { "NaN host tempo keeps the last tempo", nanTempo, 120.0f, 0, 2.0 / rate },
        { "infinite host tempo keeps the last tempo", infiniteTempo, 120.0f, 0, 2.0 / rate },
        { "host without tempo", noTempo, 120.0f, 0, 2.0 / rate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoRig rig;
        if (c.host)
            rig.attachHost (*c.host);
        // One block here and three in the loop, so the outcome checked is the fourth block's.
        BlockOutcome outcome = rig.runBlock ({});
        for (int block = 0; block < 3; ++block)
            outcome = rig.runBlock ({});
        EXPECT_EQ (outcome.bpm, c.expectedBpm);
        EXPECT_EQ (outcome.source, c.expectedSource);
        // The first and last beat are 511 sample steps apart, and no case loops, so no wrap falls
        // between them.
        EXPECT_NEAR (outcome.beats[511] - outcome.beats[0], 511 * c.beatsPerSample, 1e-9);
        // A NaN or infinite host tempo must not leak into the beat position.
        EXPECT_TRUE (std::isfinite (rig.step.getFollower().getBeatPosition()));
    }
}

TEST (TempoSources, MidiClockWinsOverThePlayingHostForHalfASecond)
{
    TempoRig rig;
    SimulatedTransport host;
    host.tempo = 90.0;
    rig.attachHost (host);

    const auto ticks = clockTicks ({ 0, 1000, 2000 });
    std::vector<int> sources;
    std::vector<float> tempos;
    // 53 blocks reach sample 27136, past the 26000 where the clock stops counting as recent.
    for (int block = 0; block < 53; ++block)
    {
        const auto outcome = rig.runBlock (ticks);
        sources.push_back (outcome.source);
        tempos.push_back (outcome.bpm);
    }

    // The last tick is at 2000; half a second later is 26000. The block at
    // 25600 still sees a recent clock, the one at 26112 takes the host.
    EXPECT_EQ (sources[50], 2);
    // While the clock wins, its 1000-sample ticks give 120 BPM, not the host's 90.
    EXPECT_EQ (tempos[50], 120.0f);
    EXPECT_EQ (sources[51], 1);
    EXPECT_EQ (tempos[51], 90.0f);
}

TEST (TempoSources, HostPositionsAreExactPerSampleAndWrapInsideTheBlock)
{
    // A loop from beat 4 to beat 8 whose end falls 100 samples into block 1.
    SimulatedTransport transport;
    transport.looping = true;
    transport.loopStart = 4.0;
    transport.loopEnd = 8.0;
    // With the host's sample 96000 at beat 4 and 192000 at beat 8, block 0 covers samples 191388
    // to 191899. Block 1 then reaches the loop end after 100 samples, as samples[99] and
    // samples[100] confirm.
    transport.sample = 192000 - blockLength - 100;

    TempoRig rig;
    rig.attachHost (transport);

    // A second clock fed the same host blocks, asked for every sample with
    // the full exact division: the per-sample positions must be identical.
    qv::hostfollowing::Clock reference;
    reference.prepare (rate);

    std::vector<bool> jumps;
    for (int block = 0; block < 4; ++block)
    {
        // The host block is read before runBlock advances the host, and play runs on a copy, so
        // rig.host is not moved twice.
        const auto hostBlock = qv::hostfollowing::HostBuffer::fromPosition (rig.host->info(), blockLength);
        const auto hostPositions = SimulatedTransport (*rig.host).play (blockLength);
        const auto outcome = rig.runBlock ({});
        jumps.push_back (outcome.timeline.jumpedAtStart);
        EXPECT_TRUE (outcome.timeline.followsHost);
        EXPECT_EQ (outcome.source, 1);

        reference.buffer (hostBlock);
        for (int done = 0; done < blockLength;)
        {
            // Each run is capped at the wrap, so positionAt is only asked within one straight
            // segment before advance moves the reference past it.
            const int length = reference.samplesUntilWrap (blockLength - done);
            for (int k = 0; k < length; ++k)
                ASSERT_EQ (outcome.beats[(size_t) (done + k)], reference.positionAt (reference.getClockSample() + k))
                    << "block " << block << " sample " << done + k;
            reference.advance (length);
            done += length;
        }

        // The positions must also agree with the transport's own beat positions, which is why the
        // loop wrap in block 1 must land on beat 4.
        for (int k = 0; k < blockLength; ++k)
            ASSERT_NEAR (outcome.beats[(size_t) k], hostPositions[(size_t) k], 1e-12) << "block " << block << " sample " << k;

        // The host sample positions step back by the loop's length at the wrap,
        // and that is where a sub-block has to end.
        const int expectedJump = block == 1 ? 100 : blockLength;
        EXPECT_EQ (rig.step.getFollower().jumpBefore (0, blockLength), expectedJump) << block;
        if (block == 1)
        {
            EXPECT_EQ (outcome.samples[99], 191999);
            EXPECT_EQ (outcome.samples[100], 96000);
            EXPECT_DOUBLE_EQ (outcome.beats[100], 4.0);
        }
    }
    // Only the first block counts as jumping at its start; the wrap inside block 1 is reported by
    // jumpBefore instead.
    EXPECT_EQ (jumps, (std::vector<bool> { true, false, false, false }));
}

TEST (TempoSources, TimelineJumpsAtTheBlockStart)
{
    struct Case
    {
        const char* name;
        std::function<void (SimulatedTransport&)> setUp;
        std::function<void (SimulatedTransport&, int block)> beforeBlock;
        std::vector<bool> expected;
    };
    // A one-sample slip already counts as a jump. A loop whose end lands on a block boundary jumps
    // at the start of block 2. Stopping in block 2 shows up as a jump when play resumes in block
    // 3.
    const Case cases[] = {
        { "straight play", [] (SimulatedTransport&) {}, [] (SimulatedTransport&, int) {},
          { true, false, false, false, false } },
        { "jump in block 2", [] (SimulatedTransport&) {},
          [] (SimulatedTransport& t, int block) { if (block == 2) t.sample += 48000; },
          { true, false, true, false, false } },
        { "one-sample slip in block 3", [] (SimulatedTransport&) {},
          [] (SimulatedTransport& t, int block) { if (block == 3) t.sample += 1; },
          { true, false, false, true, false } },
        { "loop ending on the block boundary", [] (SimulatedTransport& t)
          { t.looping = true; t.loopStart = 4.0; t.loopEnd = 8.0; t.sample = 192000 - 2 * blockLength; },
          [] (SimulatedTransport&, int) {},
          { true, false, true, false, false } },
        { "stop and start again", [] (SimulatedTransport&) {},
          [] (SimulatedTransport& t, int block) { t.playing = block != 2; },
          { true, false, false, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedTransport transport;
        c.setUp (transport);
        TempoRig rig;
        rig.attachHost (transport);
        std::vector<bool> jumps;
        for (int block = 0; block < (int) c.expected.size(); ++block)
        {
            // beforeBlock edits the rig's copy of the host, which is the one runBlock hands to the
            // play head.
            c.beforeBlock (*rig.host, block);
            jumps.push_back (rig.runBlock ({}).timeline.jumpedAtStart);
        }
        EXPECT_EQ (jumps, c.expected);
    }
}

TEST (TempoSources, TempoStepDoesNotAllocate)
{
    TempoRig rig;
    SimulatedTransport transport;
    transport.looping = true;
    transport.loopStart = 0.0;
    // The loop is one beat long, 24000 samples at 120 BPM, so the host wraps every few blocks.
    transport.loopEnd = 1.0;
    rig.attachHost (transport);

    juce::MidiBuffer midi;
    // The buffer's storage is reserved before the counter starts, so only allocations inside the
    // step are counted.
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::midiClock(), 3);

    testsupport::AllocationCounter counter;
    for (int block = 0; block < 100; ++block)
    {
        rig.playHead.info = rig.host->info();
        rig.runStep (midi, blockLength);
        // The host is moved by hand and wrapped back 24000 samples once it reaches beat 1.
        rig.host->sample += blockLength;
        if (rig.host->positionAt (rig.host->sample) >= 1.0)
            rig.host->sample -= 24000;
    }
    // None of the 100 blocks may allocate, though each carries a clock tick and some contain a
    // host wrap.
    EXPECT_EQ (counter.allocations(), 0u);
}

// The editor's tempo readout shows what the processor's tempo step found.
TEST (TempoSources, TheProcessorPublishesTheTempoAndItsSource)
{
    struct Case
    {
        const char* name;
        std::optional<SimulatedTransport> host;
        float bpm;
        int source;
    };
    SimulatedTransport playingAt90;
    playingAt90.tempo = 90.0;
    const Case cases[] = { { "no host", std::nullopt, 120.0f, 0 }, { "host playing at 90", playingAt90, 90.0f, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvoProcessor processor;
        ScriptedPlayHead playHead;
        if (c.host)
        {
            playHead.info = c.host->info();
            processor.setPlayHead (&playHead);
        }
        processor.prepareToPlay (rate, blockLength);
        // Four channels of one block are enough for the processor to run its tempo step once.
        juce::AudioBuffer<float> buffer (4, blockLength);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // The published values are atomics, read here with load().
        EXPECT_EQ (processor.published.engineBpm.load(), c.bpm);
        EXPECT_EQ (processor.published.tempoSource.load(), c.source);
        // The play head is destroyed before the processor, so it is detached first to leave no
        // dangling pointer.
        processor.setPlayHead (nullptr);
    }
}

} // namespace tempo_sources_test

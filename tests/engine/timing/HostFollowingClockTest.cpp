/*
 * Feeds a hostfollowing Clock the host's state block by block, through a ScriptedPlayHead driven
 * by a SimulatedTransport or as HostBuffer values built by hand. It checks the per-block Report
 * and each sample's position against the positions the transport itself plays. Within a block the
 * engine order is buffer first, then chunks sized by samplesUntilWrap, positions walked from
 * cursorAt at getClockSample, and advance after each chunk. Scripted rows write the expected block
 * classes, modes and wraps as strings and lists. Separate tests cover re-anchoring on a tempo
 * change, catching up when advance is never called, sample positions and loop points beyond any
 * transport, sinceOf's rounding, and running without heap allocation.
 */
#include <gtest/gtest.h>

#include "engine/timing/HostFollowingClock.h"
#include "engine/SimulatedTransport.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <string>

namespace host_following_clock_test
{

using qv::hostfollowing::Clock;
using qv::hostfollowing::HostBuffer;
using qv::hostfollowing::Report;
using testsupport::ScriptedPlayHead;
using testsupport::SimulatedTransport;

namespace
{
// What one block produced: the Report from buffer, one position per sample walked, and the offsets
// inside the block where a wrap ended a chunk.
struct BlockResult
{
    Report report;
    std::vector<double> positions;
    std::vector<int> wrapOffsets;
};

/** Runs one block the way the engine does: buffer, then chunks that end at
    the loop end, positions walked by a cursor, advance per chunk. */
BlockResult runBlock (Clock& clock, const juce::AudioPlayHead& playHead, int n)
{
    BlockResult result;
    const auto info = playHead.getPosition();
    // buffer classifies the block before any sample is walked; a stopped block returns with no
    // positions, and the caller skips the position check for it.
    result.report = clock.buffer (HostBuffer::fromPosition (*info, n));
    if (result.report.blockClass == qv::hostfollowing::stopped)
        return result;

    for (int done = 0; done < n;)
    {
        // The chunk is cut at the loop end, so no cursor walk crosses a wrap.
        const int length = clock.samplesUntilWrap (n - done);
        auto cursor = clock.cursorAt (clock.getClockSample());
        for (int k = 0; k < length; ++k, cursor.step())
            result.positions.push_back (cursor.current());
        // A wrap landing exactly on the block's end is not stored as an offset; the row with a
        // loop ending on a block boundary expects no offsets and a wrapped report on block 2
        // instead.
        if (clock.advance (length) && done + length < n)
            result.wrapOffsets.push_back (done + length);
        done += length;
    }
    return result;
}

struct Scenario
{
    const char* name;
    double rate;
    int blockLength;
    int blocks;
    std::function<void (SimulatedTransport&)> setUp;
    std::function<void (SimulatedTransport&, int block)> beforeBlock;
    std::string expectedClasses;     // one digit per block
    std::string expectedWholeSample; // 'w' whole-sample mode, 'a' anchored, '-' stopped
    std::vector<std::pair<int, int>> expectedWraps; // block, offset inside it
    // Blocks whose Report has wrapped set, as a wrap on a block boundary is reported.
    std::vector<int> blocksReportingWrap;
};

const Scenario scenarios[] = {
    { "straight play from zero", 48000.0, 512, 12,
      [] (SimulatedTransport&) {},
      [] (SimulatedTransport&, int) {},
      "122222222222", "wwwwwwwwwwww", {}, {} },

    { "two-bar loop ending inside a block", 48000.0, 512, 6,
      [] (SimulatedTransport& t) { t.looping = true; t.loopStart = 4.0; t.loopEnd = 12.0; t.sample = 288000 - 2 * 512 - 256; },
      [] (SimulatedTransport&, int) {},
      "122222", "wwwwww", { { 2, 256 } }, {} },

    { "two-bar loop ending on a block boundary", 48000.0, 512, 5,
      [] (SimulatedTransport& t) { t.looping = true; t.loopStart = 4.0; t.loopEnd = 12.0; t.sample = 288000 - 2 * 512; },
      [] (SimulatedTransport&, int) {},
      "12222", "wwwww", {}, { 2 } },

    { "tempo change", 48000.0, 512, 8,
      [] (SimulatedTransport&) {},
      [] (SimulatedTransport& t, int block) { if (block == 4) t.changeTempo (90.0); },
      "12224222", "wwwwaaaa", {}, {} },

    { "jump further than a block", 48000.0, 512, 7,
      [] (SimulatedTransport&) {},
      [] (SimulatedTransport& t, int block) { if (block == 4) t.sample = 480000; },
      "1222322", "wwwwwww", {}, {} },

    { "stop, then start elsewhere", 48000.0, 512, 9,
      [] (SimulatedTransport&) {},
      [] (SimulatedTransport& t, int block)
      {
          // Playing in blocks 0–3 and 6–8 and stopped in 4 and 5, written as 0 and '-' in the
          // expected strings.
          t.playing = block < 4 || block > 5;
          // The restart at sample 96000 makes block 6 a first block again, written as 1.
          if (block == 6)
              t.sample = 96000;
      },
      "122200122", "wwww--www", {}, {} },

    { "count-in through zero", 48000.0, 512, 190,
      [] (SimulatedTransport& t) { t.sample = -96100; },
      [] (SimulatedTransport&, int) {},
      "1" + std::string (189, '2'), std::string (190, 'w'), {}, {} },

    { "fractional sample rate with a loop", 44100.5, 512, 5,
      [] (SimulatedTransport& t)
      {
          // At 100 BPM and 44100.5 Hz a beat is 26460.3 samples, so the loop end at beat 12 falls
          // between samples.
          t.tempo = 100.0;
          t.looping = true;
          t.loopStart = 2.0;
          t.loopEnd = 12.0; // at sample 317523.6: the first sample past it is 317524
          // 316824 starts block 0; block 1 starts at 317336, and 317524 − 317336 = 188 is the
          // expected wrap offset.
          t.sample = 317524 - 700;
      },
      [] (SimulatedTransport&, int) {},
      "12322", "aaaaa", { { 1, 188 } }, {} },

    { "NaN tempo", 48000.0, 512, 6,
      [] (SimulatedTransport&) {},
      [] (SimulatedTransport& t, int block)
      {
          // The tempo is reported normally, except NaN in block 3, which the clock takes as
          // stopped and then restarts from with a 1.
          t.reportedTempo.reset();
          if (block == 3)
              t.reportedTempo = std::numeric_limits<double>::quiet_NaN();
      },
      "122012", "www-ww", {}, {} },
};
} // namespace

TEST (HostFollowingClock, FollowsScriptedHostTimelines)
{
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        SimulatedTransport transport;
        transport.rate = scenario.rate;
        scenario.setUp (transport);
        ScriptedPlayHead playHead;
        Clock clock;
        clock.prepare (scenario.rate);

        std::string classes, modes;
        std::vector<std::pair<int, int>> wraps;
        std::vector<int> reportedWraps;
        for (int block = 0; block < scenario.blocks; ++block)
        {
            scenario.beforeBlock (transport, block);
            // The play head shows the transport before the block; play then moves the transport
            // and returns the positions it covered.
            playHead.info = transport.info();
            const auto result = runBlock (clock, playHead, scenario.blockLength);
            const auto hostPositions = transport.play (scenario.blockLength);

            classes += std::to_string (result.report.blockClass);
            modes += result.report.blockClass == qv::hostfollowing::stopped ? '-' : (result.report.wholeSampleMode ? 'w' : 'a');
            for (auto offset : result.wrapOffsets)
                wraps.emplace_back (block, offset);
            if (result.report.wrapped)
                reportedWraps.push_back (block);

            if (result.report.blockClass == qv::hostfollowing::continuing && result.report.wholeSampleMode)
            {
                // A continuing whole-sample block may report a tickError of only exactly 0 or
                // exactly -1.
                EXPECT_TRUE (result.report.tickError == 0.0 || result.report.tickError == -1.0) << block;
            }

            if (result.report.blockClass != qv::hostfollowing::stopped)
            {
                // ASSERT_NEAR ends the whole test at the first mismatched sample instead of piling
                // up failures.
                for (size_t k = 0; k < hostPositions.size(); ++k)
                    ASSERT_NEAR (result.positions[k], hostPositions[k], 1e-9) << "block " << block << " sample " << k;
            }
        }

        EXPECT_EQ (classes, scenario.expectedClasses);
        EXPECT_EQ (modes, scenario.expectedWholeSample);
        EXPECT_EQ (wraps, scenario.expectedWraps);
        EXPECT_EQ (reportedWraps, scenario.blocksReportingWrap);
    }
}

TEST (HostFollowingClock, ReanchorsAtTheHostPositionOnATempoChange)
{
    Clock clock;
    clock.prepare (48000.0);
    HostBuffer host { true, true, 0, 512, 120.0, 0.0, false, 0.0, 0.0 };
    clock.buffer (host);
    clock.advance (512);

    host.samplePosition = 512;
    // At 120 BPM and 48 kHz a beat is 24000 samples, so 512 samples are 512 / 24000 beats.
    host.position = 512.0 / 24000.0;
    host.tempo = 140.0;
    const auto report = clock.buffer (host);
    EXPECT_EQ (report.blockClass, qv::hostfollowing::tempoChanged);
    EXPECT_TRUE (report.anchorRecomputed);
    EXPECT_EQ (report.anchorPosition, host.position);
    // The new anchor restarts the clock's sample count at 0.
    EXPECT_EQ (report.clockSample, 0);
    EXPECT_EQ (clock.positionAt (0), host.position);
    // One second later at 140 BPM is 140 / 60 ≈ 2.333 beats past the anchor.
    EXPECT_NEAR (clock.positionAt (48000), host.position + 140.0 / 60.0, 1e-12);
}

TEST (HostFollowingClock, CatchesUpAndWrapsSamplesTheCallerDidNotAdvance)
{
    // A caller that only calls buffer: the clock advances the last block
    // itself, wrapping at the loop end, and still knows where the host is.
    SimulatedTransport transport;
    transport.looping = true;
    transport.loopStart = 4.0;
    transport.loopEnd = 12.0;
    // The loop end at beat 12 is sample 288000, so block 1 runs 488 samples to it and block 2 lies
    // wholly past the wrap.
    transport.sample = 288000 - 1000;

    Clock clock;
    clock.prepare (48000.0);
    std::string classes;
    for (int block = 0; block < 4; ++block)
    {
        // Only buffer is called, so the clock has to catch up over each previous block itself,
        // including the wrap.
        const auto report = clock.buffer (HostBuffer::fromPosition (transport.info(), 512));
        classes += std::to_string (report.blockClass);
        const auto hostPositions = transport.play (512);
        EXPECT_NEAR (clock.positionAt (clock.getClockSample()), hostPositions[0], 1e-9) << block;
    }
    // Every block after the first is continuing, so the catch-up is not taken as a jump.
    EXPECT_EQ (classes, "1222");
}

TEST (HostFollowingClock, TakesASamplePositionFartherThanAnyTransportAsNone)
{
    // A host whose sample counter stands at the ends of its integers (its own
    // overflow, or no number it meant) while its position plays on is followed
    // as a host that gives no sample position.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    // Both int64 extremes, 1000 samples in from each, and one sample past ±farthestSample.
    for (const std::int64_t far : { most, least, most - 1000, least + 1000, Clock::farthestSample + 1, -Clock::farthestSample - 1 })
    {
        SCOPED_TRACE (far);
        Clock clock, reference;
        clock.prepare (48000.0);
        reference.prepare (48000.0);
        HostBuffer host { true, true, far, 512, 120.0, 0.0, false, 0.0, 0.0 };
        auto without = host;
        without.samplePositionValid = false;
        for (int block = 0; block < 4; ++block)
        {
            const auto report = clock.buffer (host);
            const auto expected = reference.buffer (without);
            // Reports and positions must match a reference clock that is told outright that it has
            // no sample position.
            EXPECT_EQ (report.blockClass, expected.blockClass) << "block " << block;
            EXPECT_EQ (report.clockSample, expected.clockSample) << "block " << block;
            EXPECT_EQ (report.wholeSampleMode, expected.wholeSampleMode) << "block " << block;
            EXPECT_EQ (clock.positionAt (clock.getClockSample() + 256), reference.positionAt (reference.getClockSample() + 256));
            clock.advance (512);
            reference.advance (512);
            // Both hosts move their beat position by one block, 512 / 24000 beats.
            host.position = without.position = host.position + 512.0 / 24000.0;
        }
    }
}

TEST (HostFollowingClock, IgnoresALoopFartherOutThanAnyTransport)
{
    // On the grid of whole samples, 101 samples before position -40, with loop
    // points no transport reaches: no loop, and the block plays whole.
    Clock clock;
    clock.prepare (48000.0);
    // Loop points at ±1e300 beats lie beyond any transport.
    const HostBuffer host { true, true, -960100, 512, 120.0, -40.0 - 101.0 / 24000.0, true, -1.0e300, 1.0e300 };
    clock.buffer (host);
    ASSERT_TRUE (clock.isWholeSampleMode());
    EXPECT_FALSE (clock.isLooping());
    // With no loop the whole 512-sample block is one chunk.
    EXPECT_EQ (clock.samplesUntilWrap (512), 512);
}

TEST (HostFollowingClock, SinceOfCountsWholeSamplesFromMinusForty)
{
    struct Case
    {
        double position, tempo, rate;
        std::int64_t expected;
    };
    // Expected counts are (position + 40) beats at rate · 60 / tempo samples per beat, rounded
    // down: position 0 at 120 BPM and 48 kHz is 40 · 24000 = 960000, and -41 gives -24000.
    const Case cases[] = {
        { 0.0, 120.0, 48000.0, 960000 },
        { -40.0, 120.0, 48000.0, 0 },
        { 8.0, 120.0, 48000.0, 1152000 },
        { 12.0, 100.0, 44100.0, 1375920 },          // 52 x 60 x 44100 / 100, exact
        { 1.0 / 3.0, 120.0, 48000.0, 967999 },      // the double lies below 1/3; doubles would say 968000
        { -41.0, 120.0, 48000.0, -24000 },
        { 0.0, 133.33333333, 48000.0, 864000 },     // tempo taken as 133.3333
    };
    for (const auto& c : cases)
        EXPECT_EQ (Clock::sinceOf (c.position, c.tempo, c.rate), c.expected) << c.position << " " << c.tempo;
}

TEST (HostFollowingClock, RunsWithoutAllocating)
{
    SimulatedTransport transport;
    transport.looping = true;
    transport.loopStart = 0.0;
    // A one-beat loop puts a wrap inside roughly every 94th block, since 24000 / 256 = 93.75.
    transport.loopEnd = 1.0;
    Clock clock;
    clock.prepare (48000.0);

    double sum = 0.0;
    // Created after prepare, so only the block loop's allocations are counted.
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        const auto report = clock.buffer (HostBuffer::fromPosition (transport.info(), 256));
        for (int done = 0; done < 256;)
        {
            const int length = clock.samplesUntilWrap (256 - done);
            auto cursor = clock.cursorAt (clock.getClockSample());
            for (int k = 0; k < length; ++k, cursor.step())
                sum += cursor.current();
            clock.advance (length);
            done += length;
        }
        juce::ignoreUnused (report);
        // The transport is stepped by hand and pulled back 24000 samples once its position reaches
        // the loop end.
        transport.sample += 256;
        if (transport.positionAt (transport.sample) >= 1.0)
            transport.sample -= 24000;
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // Summing the positions and checking the sum keeps the cursor reads in use.
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace host_following_clock_test

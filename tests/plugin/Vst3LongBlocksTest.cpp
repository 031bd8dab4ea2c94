#include <gtest/gtest.h>

#include "plugin/AutomationInBlocks.h"
#include "plugin/HostileChunks.h"
#include "params/HostedId.h"
#include "plugin/OrvoProcessor.h"
#include "support/DiagnosticLines.h"
#include "tools/hostcheck/Vst3Host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vst3_long_blocks_test
{

/*  The built VST3 plug-in in a bare host that renders offline: it declares
    long blocks and sends them, with timed automation in them. The plug-in
    plays a block longer than its buffers in spans; the host's points must
    land at their samples in every span, so that one long block sounds as the
    same note and points do in blocks of 512. */

namespace
{
using automationinblocks::Lane;
using hostcheck::Vst3Host;

constexpr double rate = 48000.0;
constexpr int shortBlock = 512;

/** "Level" loud, then off from the middle of a 65,536-sample block and back
    before the next span; the cutoff on one line across two span edges. */
std::vector<Lane> stepAndLine()
{
    return {
        { "level", { { 0, 1.0 }, { 32767, 1.0 }, { 32768, 0.0 }, { 39999, 0.0 }, { 40000, 0.8 }, { 66535, 0.8 }, { 66536, 0.4 } } },
        { "f1cutoff", { { 0, 0.3 }, { 20000, 0.3 }, { 70000, 0.8 } } },
    };
}

/** One more point than the processor queues in a block: "Level" from 1 down
    to 0 in 16,384 points over the first 49,150 samples of a block, and back
    to 1 in one sample at the last point. */
std::vector<Lane> pastTheRoomOnOneParameter()
{
    Lane level { "level", {} };
    for (int k = 0; k < 16384; ++k)
        level.points.push_back ({ k * 3, 1.0 - k / 16383.0 });
    level.points.push_back ({ 49150, 1.0 });
    return { level };
}

/** Points on every parameter, past the room together: 69 points each
    holding every parameter but "Level" where it stands, then (the queue the
    room runs out in) "Level" loud, then off from the middle of a
    65,536-sample block, in 64 points. */
std::vector<Lane> pastTheRoomOverEveryParameter()
{
    Lane level { "level", {} };
    for (int k = 0; k < 31; ++k)
        level.points.push_back ({ k * 1056, 1.0 });
    level.points.push_back ({ 32767, 1.0 });
    for (int k = 0; k < 32; ++k)
        level.points.push_back ({ 32768 + k * 1024, 0.0 });

    std::vector<Lane> lanes;
    OrvoProcessor probe;
    for (auto* parameter : probe.getParameters())
    {
        const auto id = qv::params::hostedIdOf (*parameter).toStdString();
        if (id.empty() || id == "level")
            continue;
        Lane flat { id, {} };
        for (int k = 0; k < 69; ++k)
            flat.points.push_back ({ k * 950, (double) parameter->getValue() });
        lanes.push_back (flat);
    }
    lanes.push_back (level);
    return lanes;
}

struct Played
{
    std::vector<float> left, right;
};

/** A fresh instance, the same saved state each time, one note at sample 0,
    `total` samples in blocks of `block`, the lanes cut into those blocks. */
Played play (int declared, int block, int total, const std::vector<Lane>& lanes)
{
    const auto bundle = hostilechunks::builtBundle();
    EXPECT_TRUE (bundle.isDirectory()) << "no built VST3 bundle beside the test program";
    Vst3Host host (bundle.getFullPathName().toStdString());

    OrvoProcessor source;
    source.projectSeed.store (0x5EED1234u);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    EXPECT_TRUE (host.setState (state.getData(), state.getSize()));

    host.start (rate, declared);
    Played played;
    played.left.assign ((size_t) total, 0.0f);
    played.right.assign ((size_t) total, 0.0f);
    for (int done = 0; done < total; done += block)
    {
        const auto length = std::min (block, total - done);
        host.process (length, automationinblocks::inBlock (lanes, done, length), done == 0 ? std::vector<int> { 57 } : std::vector<int> {},
                      played.left.data() + done, played.right.data() + done);
    }
    host.setProcessing (false);
    host.setActive (false);
    return played;
}

float rms (const std::vector<float>& samples, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) samples[(size_t) i] * samples[(size_t) i];
    return (float) std::sqrt (sum / std::max (1, to - from));
}

struct LongBlock
{
    const char* name;
    int declared;
    int block;
    std::vector<Lane> (*lanes)();
    bool offFromTheMiddle = true; // "Level" steps down at sample 32,768
};

void PrintTo (const LongBlock& row, std::ostream* out)
{
    *out << row.name;
}

class Vst3LongBlocks : public ::testing::TestWithParam<LongBlock>
{
};
} // namespace

TEST_P (Vst3LongBlocks, SoundAsTheSamePointsInBlocksOf512)
{
    const auto& row = GetParam();
    const auto lanes = row.lanes();
    const auto reference = play (shortBlock, shortBlock, row.block, lanes);
    const auto played = play (row.declared, row.block, row.block, lanes);

    // The reference itself: loud before the step, near silence just after it.
    const auto loud = rms (reference.left, 0, 32768), quiet = rms (reference.left, 32768 + 2048, 39999);
    ASSERT_GT (loud, 1.0e-3f);
    if (row.offFromTheMiddle)
    {
        ASSERT_LT (quiet, 0.05f * loud);
    }

    float peak = 0.0f, worst = 0.0f;
    int worstAt = -1;
    for (size_t i = 0; i < reference.left.size(); ++i)
    {
        peak = std::max ({ peak, std::abs (reference.left[i]), std::abs (reference.right[i]) });
        for (const auto d : { std::abs (played.left[i] - reference.left[i]), std::abs (played.right[i] - reference.right[i]) })
            if (! (d <= worst))
            {
                worst = std::isfinite (d) ? d : 1.0e9f;
                worstAt = (int) i;
            }
    }
    EXPECT_LE (worst, 1.0e-3f * peak) << "differs most at sample " << worstAt << "; rms of the first half " << rms (played.left, 0, 32768)
                                      << " against " << loud << " in blocks of " << shortBlock << ", from the step to the next point "
                                      << rms (played.left, 32768 + 2048, 39999) << " against " << quiet;
}

INSTANTIATE_TEST_SUITE_P (Table, Vst3LongBlocks,
                          ::testing::Values (LongBlock { "OneBlockOf65536", 65536, 65536, stepAndLine },
                                             LongBlock { "OneBlockOfTheLongestPlayed", 1 << 20, 1 << 20, stepAndLine },
                                             // past the room the processor queues in a block: spans
                                             LongBlock { "PointsPastTheRoomOnOneParameter", 65536, 65536, pastTheRoomOnOneParameter, false },
                                             LongBlock { "PointsPastTheRoomOverEveryParameter", 65536, 65536, pastTheRoomOverEveryParameter }),
                          [] (const ::testing::TestParamInfo<LongBlock>& row) { return std::string (row.param.name); });

// A set-up for blocks the plug-in would not play is refused with one line,
// not accepted and then answered with silence; the last set-up holds, and
// the longest block played is accepted.
TEST (Vst3LongBlockSetup, BlocksPastTheLongestPlayedAreRefusedAtSetUp)
{
    const auto bundle = hostilechunks::builtBundle();
    ASSERT_TRUE (bundle.isDirectory()) << "no built VST3 bundle beside the test program";
    Vst3Host host (bundle.getFullPathName().toStdString());
    EXPECT_TRUE (host.setupProcessing (rate, shortBlock));
    for (const int declared : { (1 << 20) + 1, 1 << 24, std::numeric_limits<std::int32_t>::max() })
    {
        bool accepted = true;
        EXPECT_EQ (testsupport::diagnosticLines ([&] { accepted = host.setupProcessing (rate, declared); }), 1) << declared;
        EXPECT_FALSE (accepted) << "blocks of up to " << declared << " samples were accepted";
    }

    // A host that goes on as if it had been accepted: blocks of the last set-up play.
    host.activateBuses();
    EXPECT_TRUE (host.setActive (true));
    EXPECT_TRUE (host.setProcessing (true));
    std::vector<float> left (shortBlock), right (shortBlock);
    float peak = 0.0f;
    for (int b = 0; b < 4; ++b)
    {
        host.process (shortBlock, {}, b == 0 ? std::vector<int> { 57 } : std::vector<int> {}, left.data(), right.data());
        for (const float s : left)
            peak = std::max (peak, std::abs (s));
    }
    EXPECT_GT (peak, 0.01f);
    host.setProcessing (false);
    host.setActive (false);

    EXPECT_TRUE (host.setupProcessing (rate, 1 << 20));
}

} // namespace vst3_long_blocks_test

#include <gtest/gtest.h>

#include "plugin/AutomationInBlocks.h"
#include "plugin/HostileChunks.h"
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
const std::vector<Lane> lanes {
    { "level", { { 0, 1.0 }, { 32767, 1.0 }, { 32768, 0.0 }, { 39999, 0.0 }, { 40000, 0.8 }, { 66535, 0.8 }, { 66536, 0.4 } } },
    { "f1cutoff", { { 0, 0.3 }, { 20000, 0.3 }, { 70000, 0.8 } } },
};

struct Played
{
    std::vector<float> left, right;
};

/** A fresh instance, the same saved state each time, one note at sample 0,
    `total` samples in blocks of `block`, the lanes cut into those blocks. */
Played play (int declared, int block, int total)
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
    const auto reference = play (shortBlock, shortBlock, row.block);
    const auto played = play (row.declared, row.block, row.block);

    // The reference itself: loud before the step, near silence just after it.
    const auto loud = rms (reference.left, 0, 32768), quiet = rms (reference.left, 32768 + 2048, 39999);
    ASSERT_GT (loud, 1.0e-3f);
    ASSERT_LT (quiet, 0.05f * loud);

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
                          ::testing::Values (LongBlock { "OneBlockOf65536", 65536, 65536 },
                                             LongBlock { "OneBlockOfTheLongestPlayed", 1 << 20, 1 << 20 }),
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

/*
 * Tests the delay and reverb inside the full chain through ChainRig. The delay must echo exactly
 * at its time, plus the chain's look-ahead, in and out of LIVE. Switching the reverb off must end
 * its output within a short fade, and Tune must lift the notes the chain is handed. Both effects
 * must run without allocating, and a re-prepared chain must play bit for bit like a fresh one.
 */
#include <gtest/gtest.h>

#include "fx/Chain.h"
#include "fx/EffectMeasure.h"
#include "fx/TimeEffectRig.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "params/SmallParameterTree.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <memory>
#include <utility>
#include <vector>

namespace time_effects_chain_test
{

namespace
{
using namespace testsupport::fx;
namespace param = qv::fx::param;

using TimeChainRig = ChainRig;
} // namespace

TEST (TimeEffectsInTheChain, DelayEchoesExactlyItsTimeInAndOutOfLive)
{
    const double fs = 48000.0;
    for (const bool liveMode : { false, true })
    {
        TimeChainRig rig (fs);
        rig.chain->setLive (liveMode);
        rig.set (param::dlOn, 1.0f);
        rig.set (param::dlSync, 0.0f);
        // 250 ms at 48 kHz is 12000 samples, the echo's lag in the check below.
        rig.set (param::dlTimeL, 250.0f);
        rig.set (param::dlTimeR, 250.0f);
        rig.set (param::dlFeedback, 0.0f);
        rig.set (param::dlMix, 1.0f);
        auto input = testsupport::noiseBurst (3000);
        for (auto& x : input)
            x *= 0.25f;
        // The quarter-scale burst is padded with zeros to 20000 samples, so the echo at
        // 12376–15376 (outside LIVE) falls inside the render.
        input.resize (20000);
        const auto out = rig.renderLeft (input);
        const int lookAhead = rig.chain->getLatencySamples();
        EXPECT_EQ (lookAhead, liveMode ? 0 : 256 + 120);
        float worst = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto at = [&] (int lag) { return (int) i >= lag ? input[i - (size_t) lag] : 0.0f; };
            // With no feedback, the expected output is the input delayed by the look-ahead plus
            // one copy 12000 samples later; every sample must match within 1e-5.
            worst = std::max (worst, std::abs (out[i] - at (lookAhead) - at (lookAhead + 12000)));
        }
        EXPECT_LT (worst, 1e-5f) << (liveMode ? "LIVE" : "outside LIVE");
    }
}

TEST (TimeEffectsInTheChain, SwitchingTheReverbOffFadesItsTailAtItsInputTime)
{
    const double fs = 48000.0;
    TimeChainRig rig (fs);
    rig.chain->setLive (true);
    rig.set (param::rvOn, 1.0f);
    rig.set (param::rvMix, 1.0f);
    auto input = testsupport::noiseBurst (4800);
    input.resize (24000);
    const auto tail = rig.renderLeft (input);
    // Measured 15200 samples after the burst ends, the reverb must still sound.
    EXPECT_GT (rms (tail, 20000, 24000), 0.01);

    rig.set (param::rvOn, 0.0f);
    // The same rig renders on with silence after Off, so the tail it built is what fades.
    const auto fading = rig.renderLeft (std::vector<float> (4800));
    // The first 480 samples (10 ms) must still carry the tail; from sample 960 (20 ms) on, every
    // sample must be exactly zero.
    EXPECT_GT (rms (fading, 0, 480), 0.005);
    for (size_t i = 960; i < fading.size(); ++i)
        ASSERT_EQ (fading[i], 0.0f) << "sample " << i;
}

TEST (TimeEffectsInTheChain, TuneRingsAtTheNotesTheChainHandsOn)
{
    const double fs = 48000.0;
    const float notes[] { 196.0f, 293.7f };
    const int length = (int) (1.5 * fs), block = 256;
    // Per sample, the newest note is the higher one, and held has 16 slots of which the first two
    // hold both notes; counts says two are held.
    std::vector<float> newest ((size_t) block, notes[1]), held ((size_t) block * 16, 0.0f);
    std::vector<std::uint8_t> counts ((size_t) block, 2);
    for (int i = 0; i < block; ++i)
        std::copy (std::begin (notes), std::end (notes), held.begin() + 16 * i);
    // The arrays cover one 256-sample block, the block size render uses, so the same pointers
    // serve every block.
    const qv::fx::Chain::Notes tracked { newest.data(), counts.data(), held.data() };

    const auto render = [&] (bool tune)
    {
        TimeChainRig rig (fs, block);
        rig.chain->setLive (true);
        rig.set (param::rvOn, 1.0f);
        rig.set (param::rvMix, 1.0f);
        rig.set (param::rvTune, tune ? 1.0f : 0.0f);
        // The chain asks for notes exactly when Tune is on.
        EXPECT_EQ (rig.chain->needsNotes (rig.live), tune);
        auto left = testsupport::noiseBurst (length), right = left;
        rig.render (left, right, block, tune ? &tracked : nullptr);
        return left;
    };
    const auto tuned = render (true), plain = render (false);
    for (const float f : notes)
        EXPECT_GT (levelDb (tuned, fs, f, (int) (0.5 * fs), (int) fs) - levelDb (plain, fs, f, (int) (0.5 * fs), (int) fs), 6.0)
            << f << " Hz";
}

TEST (TimeEffectsInTheChain, BothPlayWithoutAllocating)
{
    TimeChainRig rig (48000.0, 256);
    rig.set (param::dlOn, 1.0f);
    rig.set (param::dlPrism, 0.5f);
    rig.set (param::dlTransform, 1.0f);
    rig.set (param::rvOn, 1.0f);
    rig.set (param::rvShimmer, 0.5f);
    rig.set (param::rvTune, 1.0f);
    std::vector<float> newest (256, 220.0f), notes (256 * 16, 0.0f);
    std::vector<std::uint8_t> counts (256, 3);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            notes[(size_t) (16 * i + k)] = 220.0f * (float) (k + 1) + (i > 128 ? 5.0f : 0.0f);
    const qv::fx::Chain::Notes held { newest.data(), counts.data(), notes.data() };
    std::vector<float> left (256, 0.1f), right (256, -0.1f);
    // One render before counting lets working storage reach its size.
    rig.render (left, right, 256, &held);

    testsupport::AllocationCounter counter;
    for (int b = 0; b < 40; ++b)
    {
        rig.set (param::rvSize, (float) (b % 4) / 4.0f);
        // Size and transform change every block while allocations are counted.
        rig.set (param::dlTransform, (float) (b % 5));
        rig.render (left, right, 256, &held);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

namespace
{
struct RePrepareRow
{
    const char* name;
    std::vector<std::pair<int, float>> settings;
};

// Delay rows share 40/55 ms times and 0.8 feedback, so rings build up; the reverb row adds a 250
// ms predelay and full shimmer.
const RePrepareRow rePrepareRows[] = {
    { "delay", { { param::dlOn, 1.0f }, { param::dlSync, 0.0f }, { param::dlTimeL, 40.0f }, { param::dlTimeR, 55.0f }, { param::dlFeedback, 0.8f }, { param::dlMix, 1.0f } } },
    { "delay, pitch", { { param::dlOn, 1.0f }, { param::dlSync, 0.0f }, { param::dlTimeL, 40.0f }, { param::dlTimeR, 55.0f }, { param::dlFeedback, 0.8f }, { param::dlTransform, 1.0f }, { param::dlMix, 1.0f } } },
    { "delay, reverse", { { param::dlOn, 1.0f }, { param::dlSync, 0.0f }, { param::dlTimeL, 40.0f }, { param::dlTimeR, 55.0f }, { param::dlFeedback, 0.8f }, { param::dlTransform, 3.0f }, { param::dlMix, 1.0f } } },
    { "delay, prism", { { param::dlOn, 1.0f }, { param::dlSync, 0.0f }, { param::dlTimeL, 40.0f }, { param::dlTimeR, 55.0f }, { param::dlFeedback, 0.8f }, { param::dlPrism, 1.0f }, { param::dlMix, 1.0f } } },
    { "reverb, shimmer", { { param::rvOn, 1.0f }, { param::rvPredelay, 250.0f }, { param::rvShimmer, 1.0f }, { param::rvMix, 1.0f } } },
};

std::vector<float> burst()
{
    auto input = testsupport::noiseBurst (4800);
    for (auto& x : input)
        x *= 0.25f;
    // 4800 quarter-scale noise samples followed by 4800 zeros, so the rings sound on past the
    // input.
    input.resize (9600);
    return input;
}
} // namespace

/** The rings outlive a preparation at the same rate: whatever sounded
    before, short of a ring's length or past it, must not come back. (The
    modulation effects' LFOs run on across a preparation, so they are left
    out: their rings are the delay's kind.) */
TEST (RePreparedEffects, PlayExactlyAsFreshOnesAfterSounding)
{
    const double fs = 48000.0;
    for (const auto& row : rePrepareRows)
    {
        for (const int soundedFor : { 2400, 48000 })
        {
            ChainRig fresh (fs), reused (fs);
            for (const auto& [index, value] : row.settings)
            {
                fresh.set (index, value);
                reused.set (index, value);
            }
            // A fixed seed, and two lengths, 2400 and 48000 samples, of sounding before the
            // re-preparation.
            auto loud = testsupport::noiseBurst (soundedFor, 0x9e3779b9u);
            const auto sounded = reused.renderLeft (loud);
            // The reused chain must be audibly sounding in the second half of its run, or the test
            // would prove nothing.
            ASSERT_GT (rms (sounded, soundedFor / 2, soundedFor), 0.01) << row.name;

            reused.chain->prepare (fs, 256);
            // Copying the fresh context gives both chains the same clocks, so they render from the
            // same positions.
            reused.context = fresh.context;
            const auto expected = fresh.renderLeft (burst());
            const auto got = reused.renderLeft (burst());
            ASSERT_GT (rms (expected, 4800, 9600), 1e-4) << row.name;
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ (got[i], expected[i]) << row.name << ", after " << soundedFor << " samples: sample " << i;
        }
    }
}
} // namespace time_effects_chain_test

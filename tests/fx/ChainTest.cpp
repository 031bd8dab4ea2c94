/*
 * Tests the effects chain through its public calls: a string form of the effect order and its
 * atomic slots, latency and impulse timing in normal and live modes, and when a parameter change
 * reaches each effect. ChainRig binds its own parameter array, then drives the chain with feed
 * followed by process, with no modulation and no held notes. The tests then read what each effect
 * currently holds through viewOf. Other cases cover the change ring overflowing, non-finite
 * parameter or modulation values, when held notes are needed, and that the audio calls do not
 * allocate.
 */
#include "fx/Chain.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace chain_test
{

using namespace qv::fx;

namespace
{
/** A bound parameter set of its own, at neutral values. */
struct LiveParameters
{
    // One atomic per parameter, zero-initialised, so every parameter starts at 0 unless the
    // constructor sets it.
    std::array<std::atomic<float>, param::count> values {};
    Parameters set;

    LiveParameters()
    {
        int i = 0;
        // forEach visits the pointers in index order, so pointer i ends up bound to values[i];
        // tests can then write values[param::x] and the chain reads it.
        set.forEach ([&] (Parameters::Pointer& p) { p = &values[(size_t) i++]; });
        // htSplit is the only live value set away from zero. Its default and rvMix's default are
        // what the non-finite test expects a NaN or infinity to be replaced by.
        values[param::htSplit] = 800.0f;
        set.defaults[param::htSplit] = 800.0f;
        set.defaults[param::rvMix] = 0.25f;
    }
};

/** A chain with its parameters, fed and run the way the processor does. */
struct ChainRig
{
    std::unique_ptr<Chain> chain = std::make_unique<Chain>();
    LiveParameters live;
    Context context;

    explicit ChainRig (double sampleRate = 48000.0, int maxBlock = 512)
    {
        chain->prepare (sampleRate, maxBlock);
        context.sampleRate = sampleRate;
    }

    void run (float* left, float* right, int count)
    {
        // feed has to come before process for the same block: it hands over this block's parameter
        // values, and process then renders with them.
        chain->feed (live.set, count, nullptr, context);
        chain->process (left, right, count, context, nullptr);
    }

    /** Runs one block of the given length whose input is an impulse at `at` (or silence). */
    std::vector<float> impulseResponse (int length, int blockSize)
    {
        // Both channels carry the impulse at sample 0, with the right channel at half level, and
        // only the left is returned. The buffer is processed in place in blocks of blockSize, and
        // the last block is shorter when length is not a multiple of it.
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        left[0] = 1.0f;
        right[0] = 0.5f;
        for (int s = 0; s < length; s += blockSize)
            run (left.data() + s, right.data() + s, std::min (blockSize, length - s));
        return left;
    }
};

// Returns the index of the first sample whose magnitude exceeds threshold, or -1 if none does.
int firstAbove (const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}
} // namespace

TEST (EffectsChainOrder, OrderStringRoundTripsAndRefusesAnythingElse)
{
    Chain chain;
    // The default order names the effects by their two-letter tags, with the harmonic tremolo
    // first and the reverb last.
    EXPECT_EQ (chain.orderToString(), "ht,tr,ch,fl,dl,rv");

    EXPECT_TRUE (chain.orderFromString ("rv,dl,fl,ch,tr,ht"));
    EXPECT_EQ (chain.orderToString(), "rv,dl,fl,ch,tr,ht");
    // Each slot holds an effect index, and reversing the default order gives 5..0. So ht is 0, tr
    // 1, ch 2, fl 3, dl 4 and rv 5.
    EXPECT_EQ (chain.getOrder().load(), (ChainOrder::Slots { 5, 4, 3, 2, 1, 0 }));

    EXPECT_TRUE (chain.orderFromString ("fl,ht,dl,tr,rv,ch"));
    EXPECT_EQ (chain.orderToString(), "fl,ht,dl,tr,rv,ch");

    // Too few or too many names, a trailing comma, a repeated name, a space, upper case, an empty
    // string, only commas or an unknown tag are each rejected, and each leaves the previous order
    // as it was.
    for (const char* bad : { "ht,tr,ch,fl,dl", "ht,tr,ch,fl,dl,rv,ht", "ht,tr,ch,fl,dl,rv,", "ht,tr,ch,fl,dl,dl",
                             "ht, tr,ch,fl,dl,rv", "HT,tr,ch,fl,dl,rv", "", ",,,,,", "ht,tr,ch,fl,dl,xx" })
    {
        EXPECT_FALSE (chain.orderFromString (bad)) << bad;
        EXPECT_EQ (chain.orderToString(), "fl,ht,dl,tr,rv,ch") << bad;
    }

    // swapNeighbours(i) swaps slot i with slot i + 1: "fl,ht" becomes "ht,fl". An index with no
    // slot after it changes nothing.
    chain.getOrder().swapNeighbours (0);
    EXPECT_EQ (chain.orderToString(), "ht,fl,dl,tr,rv,ch");
    chain.getOrder().swapNeighbours (5); // no neighbour after the last slot
    EXPECT_EQ (chain.orderToString(), "ht,fl,dl,tr,rv,ch");
}

// The writer keeps replacing the order through store, swapNeighbours and fromString. Every load
// must still be a permutation, so no reader ever sees a duplicate or a missing effect.
TEST (EffectsChainOrder, AReorderIsNeverSeenHalfDoneByAConcurrentReader)
{
    ChainOrder order;
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        std::mt19937 random (3);
        ChainOrder::Slots slots { 0, 1, 2, 3, 4, 5 };
        while (! stop.load())
        {
            std::shuffle (slots.begin(), slots.end(), random);
            order.store (slots);
            order.swapNeighbours ((int) (random() % 5));
            order.fromString ("rv,ch,ht,dl,tr,fl");
        }
    });

    int broken = 0;
    for (int i = 0; i < 2000000; ++i)
    {
        const auto slots = order.load();
        unsigned seen = 0;
        for (int effect : slots)
            seen |= 1u << effect;
        broken += seen == 0x3fu ? 0 : 1;
    }
    stop = true;
    writer.join();
    EXPECT_EQ (broken, 0);
}

TEST (EffectsChain, IdentitiesDelayByExactlyTheLookAheadInAnyOrderAndNotInLive)
{
    struct Case { double rate; int n; int l; };
    // n and l are the two look-ahead lengths at each rate, and they scale with it: 48000 gives 256
    // + 120 = 376 samples of total latency.
    for (const auto& c : { Case { 44100, 256, 110 }, Case { 48000, 256, 120 }, Case { 96000, 512, 240 } })
    {
        for (const char* order : { "ht,tr,ch,fl,dl,rv", "rv,dl,fl,ch,tr,ht", "fl,tr,ch,ht,dl,rv" })
        {
            for (int block : { 64, 509 })
            {
                ChainRig rig (c.rate, 512);
                ASSERT_TRUE (rig.chain->orderFromString (order));
                EXPECT_EQ (rig.chain->getLatencySamples(), c.n + c.l);
                const auto out = rig.impulseResponse (4096, block);
                // With every effect at neutral settings the chain is an identity, so the impulse
                // comes out unchanged exactly n + l samples later. This holds for every order and
                // for both block sizes, including 509, which does not divide 4096.
                EXPECT_EQ (firstAbove (out, 0.5f), c.n + c.l) << c.rate << " " << order << " " << block;
                EXPECT_NEAR (out[(size_t) (c.n + c.l)], 1.0f, 1e-5f);
            }
        }

        ChainRig rig (c.rate, 512);
        // In live mode the reported latency is zero and the output is bit-identical to the input.
        rig.chain->setLive (true);
        EXPECT_EQ (rig.chain->getLatencySamples(), 0);
        std::vector<float> left (300), right (300);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = std::sin (0.1f * (float) i);
            right[i] = -left[i];
        }
        const auto in = left;
        rig.run (left.data(), right.data(), 300);
        EXPECT_EQ (left, in);
    }
}

TEST (EffectsChain, AChangeReachesEachEffectAtItsOwnInputTime)
{
    // Tremolo in front, chorus behind the harmonic tremolo, delay behind both look-ahead effects.
    ChainRig rig;
    ASSERT_TRUE (rig.chain->orderFromString ("tr,ht,ch,fl,dl,rv"));
    // n and l are the 48 kHz look-ahead lengths. The chain runs one sample per block so the clock
    // can pin the exact sample at which each view changes.
    const int n = 256, l = 120;
    float left[1] {}, right[1] {};
    for (int i = 0; i < 10; ++i)
        rig.run (left, right, 1);

    // The change is written before the block that starts at this clock value, so that is the time
    // it is fed.
    const std::int64_t changedAt = rig.chain->getClock();
    rig.live.values[param::trDepth] = 0.3f;
    rig.live.values[param::chMix] = 0.3f;
    rig.live.values[param::dlMix] = 0.3f;

    std::int64_t seenTremolo = -1, seenChorus = -1, seenDelay = -1;
    for (int i = 0; i < 600; ++i)
    {
        const auto clock = rig.chain->getClock();
        rig.run (left, right, 1);
        // seen* records the clock at the start of the first block after which the effect's view
        // holds the new value.
        if (seenTremolo < 0 && rig.chain->viewOf (Chain::tremolo).value (param::trDepth) == 0.3f) seenTremolo = clock;
        if (seenChorus < 0 && rig.chain->viewOf (Chain::chorus).value (param::chMix) == 0.3f) seenChorus = clock;
        if (seenDelay < 0 && rig.chain->viewOf (Chain::delay).value (param::dlMix) == 0.3f) seenDelay = clock;
    }
    // The tremolo sits ahead of every look-ahead, so it sees the change at once. The chorus waits
    // n, and the delay waits n + l.
    EXPECT_EQ (seenTremolo, changedAt);
    EXPECT_EQ (seenChorus, changedAt + n);
    EXPECT_EQ (seenDelay, changedAt + n + l);
}

TEST (EffectsChain, AChangeInsideABlockStartsARunAtItsSample)
{
    // With 100-sample blocks, a change fed at clock 300 reaches the chorus
    // behind the harmonic tremolo at 556, inside the block [500, 600).
    ChainRig rig;
    ASSERT_TRUE (rig.chain->orderFromString ("ht,ch,tr,fl,dl,rv"));
    std::vector<float> left (100), right (100);
    for (int b = 0; b < 3; ++b)
        rig.run (left.data(), right.data(), 100);
    rig.live.values[param::chMix] = 0.9f;
    for (int b = 0; b < 2; ++b)
        rig.run (left.data(), right.data(), 100);
    // After five blocks the clock is 500, but the chorus is not due until 300 + 256 = 556. The
    // next block, [500, 600), contains that sample, so the view holds 0.9 once it has run.
    EXPECT_NE (rig.chain->viewOf (Chain::chorus).value (param::chMix), 0.9f);
    rig.run (left.data(), right.data(), 100);
    EXPECT_EQ (rig.chain->viewOf (Chain::chorus).value (param::chMix), 0.9f);
}

TEST (EffectsChain, MoreThanTheChangeRingPendingResyncsToTheNewestValues)
{
    // Each sub-block changes every one of the param::count values, so the number of queued changes
    // is subBlocks times param::count.
    for (int subBlocks : { 5, 13 }) // 410 changes fit the ring, 1066 do not
    {
        ChainRig rig;
        ASSERT_TRUE (rig.chain->orderFromString ("tr,ht,ch,fl,dl,rv"));
        float left[1] {}, right[1] {};
        rig.run (left, right, 1);
        for (int b = 1; b <= subBlocks; ++b)
        {
            for (int i = 0; i < param::count; ++i)
                rig.live.values[(size_t) i] = (float) (b * 100 + i);
            rig.run (left, right, 1);
        }
        const auto& behind = rig.chain->viewOf (Chain::chorus); // behind the harmonic tremolo
        const auto& inFront = rig.chain->viewOf (Chain::tremolo);
        // The tremolo is in front, so it always holds the newest value.
        EXPECT_EQ (inFront.value (param::rvMix), (float) (subBlocks * 100 + param::rvMix));
        if (subBlocks == 5)
            EXPECT_EQ (behind.value (param::rvMix), 0.0f) << "still waiting for its input time";
        else
            for (int i = 0; i < param::count; ++i)
                EXPECT_EQ (behind.value (i), (float) (subBlocks * 100 + i)) << i;
    }
}

TEST (EffectsChain, NonFiniteParameterValuesBecomeTheirDefaults)
{
    ChainRig rig;
    rig.live.values[param::rvMix] = std::numeric_limits<float>::quiet_NaN();
    rig.live.values[param::htSplit] = std::numeric_limits<float>::infinity();
    std::vector<float> left (64, 0.1f), right (64, 0.1f);
    rig.run (left.data(), right.data(), 64);
    // A NaN or infinity becomes the parameter's default from the bound set (0.25 and 800), not
    // zero.
    EXPECT_EQ (rig.chain->viewOf (Chain::reverb).value (param::rvMix), 0.25f);
    EXPECT_EQ (rig.chain->viewOf (Chain::harmonicTremolo).value (param::htSplit), 800.0f);
    rig.live.values[param::rvMix] = 0.5f;
    rig.run (left.data(), right.data(), 64);
    rig.live.values[param::rvMix] = -std::numeric_limits<float>::infinity();
    rig.run (left.data(), right.data(), 64);
    // A non-finite value becomes the default again, not the last finite value (0.5) the chain saw.
    EXPECT_EQ (rig.chain->viewOf (Chain::reverb).value (param::rvMix), 0.25f);
    for (float x : left)
        EXPECT_TRUE (std::isfinite (x));
}

TEST (EffectsChain, NotesAreNeededWhileAnEffectTracksKeysLiveOrDelayed)
{
    ChainRig rig;
    float left[64] {}, right[64] {};
    rig.run (left, right, 64);
    // Notes are needed only when an effect is on and its key-tracking setting is non-zero;
    // switching the effect on alone does not need them.
    EXPECT_FALSE (rig.chain->needsNotes (rig.live.set));

    struct Case { int on; int setting; float value; };
    for (const auto& c : { Case { param::htOn, param::htKeyTrack, 1.0f }, Case { param::flOn, param::flKeyTrack, 0.2f },
                           Case { param::rvOn, param::rvTune, 1.0f } })
    {
        rig.live.values[(size_t) c.on] = 1.0f;
        EXPECT_FALSE (rig.chain->needsNotes (rig.live.set));
        rig.live.values[(size_t) c.setting] = c.value;
        EXPECT_TRUE (rig.chain->needsNotes (rig.live.set));
        for (int i = 0; i < 10; ++i)
            rig.run (left, right, 64);
        // The effect is switched off, but its delayed view still holds it on until the look-ahead
        // has passed. So needsNotes stays true for one more block and is false ten blocks (640
        // samples) later.
        rig.live.values[(size_t) c.on] = 0.0f;
        rig.run (left, right, 64);
        // Its delayed view (behind at least the harmonic tremolo's look-ahead) still tracks.
        EXPECT_TRUE (rig.chain->needsNotes (rig.live.set));
        for (int i = 0; i < 10; ++i)
            rig.run (left, right, 64);
        EXPECT_FALSE (rig.chain->needsNotes (rig.live.set));
        // The setting is cleared so the next case starts again from no key tracking.
        rig.live.values[(size_t) c.setting] = 0.0f;
    }
}

TEST (EffectsChain, FeedAndProcessDoNotAllocate)
{
    ChainRig rig (48000.0, 256);
    std::vector<Modulation> modulation (256);
    modulation[10].values[mod::flDepth] = 0.5f;
    std::vector<float> newest (256, 440.0f), notes (256 * 16, 440.0f);
    std::vector<std::uint8_t> counts (256, 1);
    // Held notes are laid out per sample: the newest pitch, a count of held notes, and up to 16
    // pitches.
    const Chain::Notes held { newest.data(), counts.data(), notes.data() };
    std::vector<double> beats (256, 1.0);
    rig.context.beatPositions = beats.data();
    rig.context.flags = Context::transportRunning;
    std::vector<float> left (256, 0.1f), right (256, 0.1f);

    // One feed and process pair runs before the counter, so only the steady-state calls are
    // counted.
    rig.chain->feed (rig.live.set, 256, modulation.data(), rig.context);
    rig.chain->process (left.data(), right.data(), 256, rig.context, &held);

    testsupport::AllocationCounter counter;
    for (int b = 0; b < 50; ++b)
    {
        rig.live.values[param::chMix] = (float) b / 50.0f;
        // Alternating with and without modulation and held notes, plus a resync request after
        // every block, covers each path these calls take, and none of them may allocate.
        rig.chain->feed (rig.live.set, 256, b % 2 == 0 ? modulation.data() : nullptr, rig.context);
        rig.chain->process (left.data(), right.data(), 256, rig.context, b % 3 == 0 ? &held : nullptr);
        rig.chain->requestResync();
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (EffectsChain, NonFiniteModulationCountsAsNone)
{
    std::vector<float> renders[2];
    for (int poisoned = 0; poisoned < 2; ++poisoned)
    {
        ChainRig rig;
        rig.live.values[param::flOn] = 1.0f;
        rig.live.values[param::flMix] = 0.5f;
        rig.live.values[param::flDepth] = 0.5f;
        rig.live.values[param::flFeedback] = 0.5f;
        rig.live.values[param::flRate] = 0.5f;
        rig.live.values[param::trOn] = 1.0f;
        rig.live.values[param::trDepth] = 0.5f;
        rig.live.values[param::trRate] = 3.0f;
        std::vector<Modulation> modulation (64);
        // The poisoned run fills every modulation value with NaN. The clean run keeps the
        // default-constructed records.
        if (poisoned == 1)
            for (auto& record : modulation)
                for (auto& m : record.values)
                    m = std::numeric_limits<float>::quiet_NaN();
        for (int b = 0; b < 40; ++b)
        {
            std::vector<float> left (64), right (64);
            for (int i = 0; i < 64; ++i)
                left[(size_t) i] = right[(size_t) i] = std::sin (0.05f * (float) (b * 64 + i));
            rig.chain->feed (rig.live.set, 64, modulation.data(), rig.context);
            rig.chain->process (left.data(), right.data(), 64, rig.context, nullptr);
            renders[poisoned].insert (renders[poisoned].end(), left.begin(), left.end());
        }
    }
    for (size_t i = 0; i < renders[1].size(); ++i)
        ASSERT_TRUE (std::isfinite (renders[1][i])) << i;
    // Every output sample must be finite, and the two renders must match bit for bit, so NaN
    // modulation has exactly the same effect as the clean records.
    EXPECT_EQ (renders[0], renders[1]);
}

} // namespace chain_test

#include <gtest/gtest.h>

#include "fx/units/Tremolo.h"
#include "fx/EffectRig.h"

#include <cmath>
#include <vector>

namespace tremolo_test
{

using namespace qv::fx;

namespace
{
constexpr double fs = 48000.0;

struct Gains
{
    std::vector<float> left, right;
};

/** The tremolo over a constant 1, so the output is its gain. */
Gains renderGain (testsupport::EffectRig& rig, Tremolo& tremolo, int length,
                  const std::function<double (std::int64_t)>& beats = {})
{
    Gains g { std::vector<float> ((size_t) length, 1.0f), std::vector<float> ((size_t) length, 1.0f) };
    rig.render (tremolo, g.left, g.right, beats);
    return g;
}

/** A tremolo on at full depth with a free LFO at rate (Hz). */
struct FreeTremolo
{
    explicit FreeTremolo (double rate)
    {
        rig.set (param::trOn, 1.0f);
        rig.set (param::trSync, 0.0f);
        rig.set (param::trRate, (float) rate);
        rig.set (param::trDepth, 1.0f);
        tremolo.prepare (rig.preparation());
    }

    void shares (float attack, float hold, float decay, float rest)
    {
        rig.set (param::trAttack, attack);
        rig.set (param::trHold, hold);
        rig.set (param::trDecay, decay);
        rig.set (param::trRest, rest);
    }

    testsupport::EffectRig rig;
    Tremolo tremolo;
};
} // namespace

TEST (Tremolo, DepthZeroIsUnityAndRestOnlyAtFullDepthIsSilentFromTheFirstSample)
{
    FreeTremolo unity (5.0);
    unity.rig.set (param::trDepth, 0.0f);
    for (float g : renderGain (unity.rig, unity.tremolo, 4800).left)
        ASSERT_EQ (g, 1.0f);

    FreeTremolo silent (5.0);
    silent.shares (0, 0, 0, 1);
    const auto g = renderGain (silent.rig, silent.tremolo, 4800);
    for (size_t i = 0; i < g.left.size(); ++i)
    {
        ASSERT_EQ (g.left[i], 0.0f) << i;
        ASSERT_EQ (g.right[i], 0.0f) << i;
    }
}

TEST (Tremolo, AttackShareOnlyRisesOverTheWholeCycle)
{
    FreeTremolo t (2.0);
    t.shares (1, 0, 0, 0);
    t.rig.set (param::trStereo, 2.0f); // in phase
    const auto g = renderGain (t.rig, t.tremolo, 24000);
    for (int i : { 0, 6000, 12000, 18000, 23998 })
    {
        EXPECT_NEAR (g.left[(size_t) i], (i + 1) / 24000.0, 1e-4) << i;
        EXPECT_EQ (g.right[(size_t) i], g.left[(size_t) i]);
    }
}

TEST (Tremolo, StepEdgesRampLinearlyOverTheEdgeTime)
{
    FreeTremolo t (2.0); // a step lasts 31.25 ms, 1500 samples
    t.rig.set (param::trShape, 1.0f);
    for (int k = 0; k < 16; ++k)
        t.rig.set (param::trStep1 + k, k % 2 == 0 ? 0.0f : 1.0f);
    t.rig.set (param::trSmooth, 5.0f);
    const auto g = renderGain (t.rig, t.tremolo, 24000);

    // Step 2 (level 1) starts at sample 1500 and ramps up over 240 samples;
    // step 3 (level 0) starts at 3000 and ramps down.
    for (int k = 0; k <= 240; k += 24)
    {
        EXPECT_NEAR (g.left[(size_t) (1500 + k)], std::min (k / 240.0, 1.0), 1e-2) << k;
        EXPECT_NEAR (g.left[(size_t) (3000 + k)], 1.0 - std::min (k / 240.0, 1.0), 1e-2) << k;
    }
    EXPECT_EQ (g.left[2900], 1.0f);

    // An edge longer than a step never reaches the step's level, and each
    // ramp starts where the last one got to, so the gain never jumps.
    FreeTremolo slow (4.0); // steps of 15.6 ms
    slow.rig.set (param::trShape, 1.0f);
    for (int k = 0; k < 16; ++k)
        slow.rig.set (param::trStep1 + k, k % 2 == 0 ? 0.0f : 1.0f);
    slow.rig.set (param::trSmooth, 20.0f);
    const auto s = renderGain (slow.rig, slow.tremolo, 12000);
    float peak = 0.0f, largestStep = 0.0f;
    for (size_t i = 1; i < s.left.size(); ++i)
    {
        if (i > 1000) // past the first step, which ramps down from the last step's 1
            peak = std::max (peak, s.left[i]);
        largestStep = std::max (largestStep, std::abs (s.left[i] - s.left[i - 1]));
    }
    EXPECT_LT (peak, 0.9f);
    EXPECT_GT (peak, 0.6f);
    EXPECT_LT (largestStep, 1.01f / 960.0f);
}

TEST (Tremolo, RightSideFollowsItsStereoLabel)
{
    // "90°" is a quarter cycle, "180°" half a cycle, "In phase" none; the
    // ratios run the right side that many times faster.
    struct Case { int index; double offset; double ratio; };
    for (const auto& c : { Case { 0, 0.25, 1.0 }, Case { 1, 0.5, 1.0 }, Case { 2, 0.0, 1.0 },
                           Case { 3, 0.0, 1.5 }, Case { 4, 0.0, 4.0 / 3.0 }, Case { 5, 0.0, 2.0 } })
    {
        FreeTremolo t (1.0);
        t.shares (1, 0, 0, 0); // a ramp: the gain is the phase
        t.rig.set (param::trStereo, (float) c.index);
        const auto g = renderGain (t.rig, t.tremolo, 48000);
        for (int i : { 1000, 17000, 33000, 47000 })
        {
            double right = (i + 1) / fs * c.ratio + c.offset;
            right -= std::floor (right);
            EXPECT_NEAR (g.right[(size_t) i], right, 1e-4) << c.index << " at " << i;
        }
    }
}

TEST (Tremolo, TwoToOneSyncedToQuartersRunsTwoRightCyclesPerBeatStartingTogether)
{
    // 120 BPM from beat 3.3: a quarter is 24000 samples. With the attack-only
    // ramp the gain is the phase: left restarts on every beat, right on every
    // beat and half-way between.
    testsupport::EffectRig rig;
    rig.set (param::trOn, 1.0f);
    rig.set (param::trSync, 1.0f);
    rig.set (param::trDivision, 8.0f); // 1/4
    rig.set (param::trDepth, 1.0f);
    rig.set (param::trAttack, 1.0f);
    rig.set (param::trHold, 0.0f);
    rig.set (param::trDecay, 0.0f);
    rig.set (param::trRest, 0.0f);
    rig.set (param::trStereo, 5.0f); // 2:1
    Tremolo tremolo;
    tremolo.prepare (rig.preparation());
    const double startBeat = 3.3;
    const auto beatAt = [&] (std::int64_t t) { return startBeat + t / 24000.0; };
    const auto g = renderGain (rig, tremolo, 96000, beatAt);

    int leftWraps = 0, rightWraps = 0;
    for (size_t i = 1; i < g.left.size(); ++i)
    {
        if (g.left[i] < g.left[i - 1] - 0.5f)
        {
            ++leftWraps;
            EXPECT_NEAR (std::fmod (beatAt ((std::int64_t) i), 1.0), 0.0, 1.0 / 24000.0) << i;
            EXPECT_LT (g.right[i], g.right[i - 1] - 0.5f) << "the right side restarts with the left at " << i;
        }
        if (g.right[i] < g.right[i - 1] - 0.5f)
            ++rightWraps;
    }
    EXPECT_EQ (leftWraps, 4);
    EXPECT_EQ (rightWraps, 8);
}

TEST (Tremolo, SwitchingOffFadesTheDipOutOver20msThenStops)
{
    FreeTremolo t (5.0);
    t.shares (0, 0, 0, 1); // silent while on
    EXPECT_EQ (renderGain (t.rig, t.tremolo, 960).left.back(), 0.0f);

    t.rig.set (param::trOn, 0.0f);
    auto g = renderGain (t.rig, t.tremolo, 1920);
    for (size_t i = 0; i < 960; ++i)
        ASSERT_NEAR (g.left[i], (i + 1) / 960.0f, 1e-5f) << i;
    for (size_t i = 960; i < g.left.size(); ++i)
        ASSERT_EQ (g.left[i], 1.0f);

    t.rig.set (param::trOn, 1.0f);
    g = renderGain (t.rig, t.tremolo, 1920);
    for (size_t i = 0; i < 960; ++i)
        ASSERT_NEAR (g.left[i], 1.0f - (i + 1) / 960.0f, 1e-5f) << i;
    EXPECT_EQ (g.left[1000], 0.0f);
}

} // namespace tremolo_test

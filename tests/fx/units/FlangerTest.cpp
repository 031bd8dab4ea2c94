#include <gtest/gtest.h>

#include "fx/units/Flanger.h"
#include "fx/EffectRig.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <vector>

namespace flanger_test
{

using namespace qv::fx;

namespace
{
constexpr double fs = 48000.0;

/** A flanger on at full mix and depth without feedback; its LFO is synced to
    quarter notes, so a constant beat position holds it at one phase. */
struct FlangerRig
{
    explicit FlangerRig (int mode = Flanger::classic)
    {
        rig.set (param::flOn, 1.0f);
        rig.set (param::flMode, (float) mode);
        rig.set (param::flDepth, 1.0f);
        rig.set (param::flFeedback, 0.0f);
        rig.set (param::flMix, 1.0f);
        rig.set (param::flDivision, 8.0f); // 1/4: the phase is the beat's fraction
        flanger.prepare (rig.preparation());
    }

    /** Left channel out for the same input on both channels. */
    std::vector<float> run (const std::vector<float>& input, std::function<double (std::int64_t)> beats = {})
    {
        std::vector<float> left = input, right = input;
        rig.render (flanger, left, right, beats);
        return left;
    }

    std::vector<float> heldAt (double phase, const std::vector<float>& input)
    {
        rig.set (param::flSync, 1.0f);
        return run (input, [phase] (std::int64_t) { return phase; });
    }

    testsupport::EffectRig rig;
    Flanger flanger;
};

double levelAt (const std::vector<float>& x, double frequency)
{
    const int length = 9600;
    return std::abs (testsupport::demodulate (x, fs, frequency, (int) x.size() - length, length));
}
} // namespace

TEST (Flanger, ClassicCombNotchesSitAtTheDelaysOddHalfFrequencies)
{
    // Depth 1 with the LFO held at its top: 6.1 ms, 292.8 samples behind
    // the dry path; feedback 0 and mix 1 give notches at (k + 1/2) fs / 292.8
    // and peaks (the signal doubled) at whole multiples.
    const double delay = 0.0061 * fs;
    for (int k : { 0, 1, 4 })
    {
        const double notch = (k + 0.5) * fs / delay, peak = (k + 1.0) * fs / delay;
        FlangerRig a, b;
        EXPECT_LT (levelAt (a.heldAt (0.25, testsupport::sine (notch, fs, 19200)), notch), 0.005) << k; // -40 dB
        EXPECT_NEAR (levelAt (b.heldAt (0.25, testsupport::sine (peak, fs, 19200)), peak), 1.0, 0.01) << k;
    }
}

TEST (Flanger, ThroughZeroAtDepthOneDoublesWhereTheLfoCrossesZero)
{
    FlangerRig f (Flanger::throughZero);
    const int latency = f.flanger.getLatencySamples();
    ASSERT_EQ (latency, 120);
    const auto input = testsupport::noiseBurst (4800);
    const auto out = f.heldAt (0.0, input);
    for (int i = latency; i < 4800; ++i)
        ASSERT_NEAR (out[(size_t) i], 2.0f * input[(size_t) (i - latency)], 1e-5f) << i;

    // At the LFO's bottom the wet tap reads the newest sample in the line.
    FlangerRig g (Flanger::throughZero);
    const auto early = g.heldAt (0.75, input);
    for (int i = latency; i < 4800; ++i)
        ASSERT_NEAR (early[(size_t) i] - input[(size_t) (i - latency)], input[(size_t) (i - 1)], 1e-5f) << i;
}

TEST (Flanger, BarberpoleKeepsShiftingItsWetPathOneWay)
{
    // Every tap's delay glides the same way all the time, so the wet path is
    // Doppler-shifted one way throughout: above the input for Up, below for Down.
    for (int mode : { Flanger::barberpoleUp, Flanger::barberpoleDown })
    {
        FlangerRig f (mode);
        f.rig.set (param::flRate, 2.0f);
        const int length = 4 * 48000;
        const auto input = testsupport::sine (1000.0, fs, length);
        const auto out = f.run (input);
        std::vector<float> wet ((size_t) length);
        for (int i = 120; i < length; ++i)
            wet[(size_t) i] = out[(size_t) i] - input[(size_t) (i - 120)];
        // Power beside the input's frequency over the last second (main lobe +-4 Hz).
        const auto power = [&] (double frequency)
        { return std::norm (testsupport::demodulate (wet, fs, frequency, length - 48000, 48000)); };
        double above = 0, below = 0;
        for (double f0 = 1006; f0 < 1100; f0 += 1)
            above += power (f0);
        for (double f0 = 994; f0 > 900; f0 -= 1)
            below += power (f0);
        if (mode == Flanger::barberpoleUp)
            EXPECT_GT (above, 100.0 * below);
        else
            EXPECT_GT (below, 100.0 * above);
    }
}

TEST (Flanger, LoudInputAtFullFeedbackStaysBounded)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        FlangerRig f (mode);
        f.rig.set (param::flFeedback, 0.95f);
        f.rig.set (param::flRate, 0.3f);
        std::vector<float> input (48000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (i / 37) % 2 == 0 ? 8.0f : -8.0f;
        const auto out = f.run (input);
        float wetPeak = 0.0f;
        for (int i = 120; i < 48000; ++i)
            wetPeak = std::max (wetPeak, std::abs (out[(size_t) i] - input[(size_t) (i - 120)]));
        // The loop holds at most 2; the cubic read may overshoot that a little.
        EXPECT_LT (wetPeak, 2.3f) << mode;
    }
}

TEST (Flanger, KeyTrackingTunesTheCombToOneToTwoNotePeriods)
{
    // 480 Hz at 48 kHz is 100 samples. At the LFO's bottom the comb is one
    // period long (480 Hz doubles, 240 Hz cancels); at its top two periods
    // (240 Hz doubles too, 360 Hz cancels).
    struct Case { double phase, frequency, level; };
    for (const auto& c : { Case { 0.75, 480, 1.0 }, Case { 0.75, 240, 0.0 }, Case { 0.25, 240, 1.0 }, Case { 0.25, 360, 0.0 } })
    {
        FlangerRig f;
        f.rig.set (param::flKeyTrack, 1.0f);
        f.rig.context.newestNote = 480.0f;
        const auto out = f.heldAt (c.phase, testsupport::sine (c.frequency, fs, 24000));
        EXPECT_NEAR (levelAt (out, c.frequency), c.level, 0.01) << c.phase << " " << c.frequency;
    }
}

TEST (Flanger, OffPassesTheInputDelayedByItsLatencyOrUntouchedInLive)
{
    for (bool live : { false, true })
    {
        FlangerRig f;
        f.rig.set (param::flOn, 0.0f);
        f.flanger.setLive (live);
        const auto input = testsupport::noiseBurst (2000);
        const auto out = f.run (input);
        const int latency = live ? 0 : 120;
        EXPECT_EQ (f.flanger.getLatencySamples(), latency);
        for (int i = latency; i < 2000; ++i)
            ASSERT_EQ (out[(size_t) i], input[(size_t) (i - latency)]) << i;
    }
}

TEST (Flanger, LiveSwitchClearsTheLines)
{
    // With a long feedback tail in its lines, switching LIVE leaves nothing
    // of it: silence in gives silence out at once.
    FlangerRig f;
    f.rig.set (param::flFeedback, 0.9f);
    f.run (testsupport::noiseBurst (4800));
    f.flanger.setLive (true);
    const auto out = f.run (std::vector<float> (4800, 0.0f));
    EXPECT_EQ (testsupport::peakOf (out, 0, 4800), 0.0f);
}

} // namespace flanger_test

#include "fx/parts/DelayLine.h"
#include "fx/parts/Divisions.h"
#include "fx/parts/HilbertPair.h"
#include "fx/parts/LfoPhase.h"
#include "fx/parts/SoftClip.h"
#include "fx/parts/Smoother.h"
#include "fx/parts/StereoPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace effect_parts_test
{

using namespace qv::fx;

TEST (EffectParts, SoftClipPassesUnityAndStaysBelowTwo)
{
    for (float x : { 0.0f, 0.3f, -0.999f, 1.0f, -1.0f })
        EXPECT_EQ (softClip (x), x);
    float previous = 1.0f;
    for (float x = 1.0f; x < 100.0f; x *= 1.05f)
    {
        const float y = softClip (x);
        EXPECT_GE (y, previous) << x; // monotonic
        EXPECT_LE (y, 2.0f) << x;
        EXPECT_EQ (softClip (-x), -y);
        previous = y;
    }
    // Slope 1 where it leaves unity: no kink.
    EXPECT_NEAR ((softClip (1.001f) - 1.0f) / 0.001f, 1.0f, 0.01f);
}

TEST (EffectParts, SmootherJumpsFirstThenGlidesWithItsTimeConstant)
{
    Smoother s;
    const double fs = 48000.0;
    s.prepare (fs, 0.02);
    EXPECT_EQ (s.next (0.5f), 0.5f);
    for (int i = 0; i < (int) (0.02 * fs) - 1; ++i)
        s.next (1.5f);
    // After one time constant: 1 - 1/e of the way.
    EXPECT_NEAR (s.next (1.5f), 0.5f + (1.0f - std::exp (-1.0f)), 1e-3f);
    s.reset();
    EXPECT_EQ (s.next (-2.0f), -2.0f);
}

TEST (EffectParts, DelayReadIsExactAtWholeSamplesAndFollowsACurveBetween)
{
    DelayLine line;
    line.prepare (60);
    EXPECT_EQ (line.length(), 64);
    for (int i = 0; i < 100; ++i)
        line.push ((float) i * 0.5f);
    for (int d : { 0, 1, 7, 30 })
        EXPECT_FLOAT_EQ (line.read (d), (99 - d) * 0.5f) << d;
    // A straight line stays straight between samples.
    EXPECT_NEAR (line.read (10.25), (99 - 10.25) * 0.5, 1e-4);
    // Held to the ring's last safe sample.
    EXPECT_FLOAT_EQ (line.read (1000.0), line.read (59.0));
    EXPECT_FLOAT_EQ (line.read (-3.0), line.read (0.0));

    // A sine read at fractional delays matches the sine within the curve's error.
    DelayLine sine;
    sine.prepare (256);
    const double w = 2.0 * M_PI * 1000.0 / 48000.0;
    for (int i = 0; i < 256; ++i)
        sine.push ((float) std::sin (w * i));
    for (double d = 3.0; d < 100.0; d += 0.37)
        EXPECT_NEAR (sine.read (d), std::sin (w * (255 - d)), 2e-3) << d;
}

TEST (EffectParts, DivisionTableInMenuOrderAndClamped)
{
    const double expected[17] = { 0.125, 1.0 / 6, 0.25, 0.375, 1.0 / 3, 0.5, 0.75, 2.0 / 3,
                                  1, 1.5, 4.0 / 3, 2, 3, 4, 8, 16, 32 };
    for (int i = 0; i < 17; ++i)
        EXPECT_DOUBLE_EQ (quartersOfDivision (i), expected[i]) << i;
    EXPECT_DOUBLE_EQ (quartersOfDivision (-4), 0.125);
    EXPECT_DOUBLE_EQ (quartersOfDivision (40), 32.0);
    EXPECT_GT (quartersOfDivision (3), quartersOfDivision (4)); // "1/16 D" outlasts "1/8 T"
    EXPECT_DOUBLE_EQ (secondsOfDivision (8, 120.0), 0.5);
    EXPECT_DOUBLE_EQ (secondsOfDivision (8, 0.0), 60.0);
}

TEST (EffectParts, StereoPhaseOffsetsMatchTheirLabels)
{
    struct Case { int index; double left; double right; };
    const Case cases[] = {
        { 0, 0.1, 0.35 },         // "90°": a quarter cycle
        { 1, 0.1, 0.6 },          // "180°": half a cycle
        { 2, 0.1, 0.1 },          // "In phase"
        { 3, 1.5, 0.25 },         // "3:2" on the unwrapped phase
        { 4, 3.0, 0.0 },          // "4:3"
        { 5, 2.3, 0.6 },          // "2:1"
        { 9, 2.3, 0.6 },          // clamped to the last
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stereophase::rightPhase (c.left, c.index), c.right, 1e-12) << c.index;
    EXPECT_DOUBLE_EQ (stereophase::offset (0), 0.25);
    EXPECT_DOUBLE_EQ (stereophase::offset (1), 0.5);
    EXPECT_DOUBLE_EQ (stereophase::offset (2), 0.0);
    EXPECT_DOUBLE_EQ (stereophase::offset (5), 0.0); // an index above 2 counts as 2
}

namespace
{
struct Timeline
{
    std::vector<double> beats;
    Context context;

    Timeline (int n, double startBeat, double tempo, int flags, std::int64_t hostSample)
    {
        beats.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            beats[(size_t) i] = startBeat + tempo / 60.0 * i / 48000.0;
        context.beatPositions = beats.data();
        context.tempo = tempo;
        context.flags = flags;
        context.hostSamplePosition = hostSample;
    }
};
} // namespace

TEST (EffectParts, SyncedLfoReadsItsPhaseOffTheBeat)
{
    Timeline t (64, 3.25, 120.0, Context::transportRunning, 0);
    LfoPhase lfo;
    // A quarter-note LFO at beat 3.25 sits a quarter into its cycle.
    EXPECT_NEAR (lfo.next (5.0, true, 1.0, t.context, 0), 3.25, 1e-6);
    EXPECT_NEAR (lfo.wrap(), 0.25, 1e-6);
    // A half note at beat 3.25 + the run's advance.
    EXPECT_NEAR (lfo.next (5.0, true, 2.0, t.context, 10), (3.25 + 10 * 2.0 / 48000.0) / 2.0, 1e-6);
}

TEST (EffectParts, FreeLfoLocksToTheHostAfterAResyncAndLetsGoWhenTheRateMoves)
{
    Timeline t (64, 0.0, 120.0, Context::transportRunning, 96000);
    t.context.beatPositions = nullptr;
    LfoPhase lfo;
    // Without a request the free LFO just advances.
    EXPECT_NEAR (lfo.next (2.0, false, 1.0, t.context, 0), 2.0 / 48000.0, 1e-12);
    lfo.requestResync();
    // Locked: host position / fs x rate.
    EXPECT_NEAR (lfo.next (2.0, false, 1.0, t.context, 5), (96000.0 + 5) / 48000.0 * 2.0, 1e-9);
    EXPECT_NEAR (lfo.next (2.0, false, 1.0, t.context, 6), (96000.0 + 6) / 48000.0 * 2.0, 1e-9);
    // Rate moved: it advances from where it was and stays free.
    const double before = lfo.getPhase();
    EXPECT_NEAR (lfo.next (3.0, false, 1.0, t.context, 7), before + 3.0 / 48000.0, 1e-9);
    EXPECT_NEAR (lfo.next (2.0, false, 1.0, t.context, 8), before + 5.0 / 48000.0, 1e-9);
    // A synced LFO without beat positions runs free.
    EXPECT_NEAR (lfo.next (2.0, true, 1.0, t.context, 9), before + 7.0 / 48000.0, 1e-9);
    // Transport stopped: the request is dropped.
    lfo.requestResync();
    t.context.flags = 0;
    lfo.next (2.0, false, 1.0, t.context, 10);
    t.context.flags = Context::transportRunning;
    const double free = lfo.getPhase();
    EXPECT_NEAR (lfo.next (2.0, false, 1.0, t.context, 11), free + 2.0 / 48000.0, 1e-9);
}

TEST (EffectParts, InputTimeComesFromTheRingBehindALatency)
{
    std::vector<HostPosition> ring (64);
    for (int k = 0; k < 64; ++k)
        ring[(size_t) k] = { 100.0 + k, 5000 + k, (std::uint8_t) (k % 2 == 0 ? 1 : 0) };
    Timeline t (8, 10.0, 120.0, Context::transportRunning, 7000);
    t.context.beatRing = ring.data();
    t.context.beatRingMask = 63;
    t.context.chainTime = 70;
    t.context.latency = 4;
    // Sample 0: ring entry 66 & 63 = 2 is valid.
    EXPECT_DOUBLE_EQ (t.context.beatAt (0), 102.0);
    EXPECT_EQ (t.context.hostSampleAt (0), 5002);
    // Sample 1: entry 3 is not valid: the context's own, moved back by the latency.
    EXPECT_NEAR (t.context.beatAt (1), t.beats[1] - 120.0 * 4 / 60.0 / 48000.0, 1e-12);
    EXPECT_EQ (t.context.hostSampleAt (1), 7000 + 1 - 4);
    // No latency: the context's own.
    t.context.latency = 0;
    EXPECT_DOUBLE_EQ (t.context.beatAt (0), 10.0);
}

TEST (EffectParts, HilbertPairOutputsStayInQuadratureAcrossTheBand)
{
    for (double f : { 100.0, 1000.0, 5000.0, 12000.0 })
    {
        HilbertPair pair;
        const double fs = 48000.0, w = 2.0 * M_PI * f / fs;
        std::complex<double> i, q;
        for (int n = 0; n < 48000; ++n)
        {
            const auto out = pair.process (std::sin (w * n));
            if (n >= 24000)
            {
                const std::complex<double> rotor (std::cos (w * n), -std::sin (w * n));
                i += out.i * rotor;
                q += out.q * rotor;
            }
        }
        EXPECT_NEAR (std::abs (i) / std::abs (q), 1.0, 0.01) << f;
        const double degrees = std::remainder (std::arg (i) - std::arg (q), 2.0 * M_PI) * 180.0 / M_PI;
        EXPECT_NEAR (std::abs (degrees), 90.0, 1.0) << f;
    }
}

} // namespace effect_parts_test

#include <gtest/gtest.h>

#include "fx/EffectMeasure.h"
#include "fx/TimeEffectRig.h"
#include "fx/units/Delay.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <cstdio>

namespace delay_test
{

namespace
{
using namespace testsupport::fx;
using qv::fx::Delay;
namespace param = qv::fx::param;

/** A delay switched on, free time, one clean repeat (feedback 0, mix 1, prism 0). */
struct DelayRig : UnitRig<Delay>
{
    explicit DelayRig (double sampleRate, float milliseconds = 250.0f) : UnitRig<Delay> (sampleRate)
    {
        set (param::dlOn, 1.0f);
        set (param::dlSync, 0.0f);
        set (param::dlTimeL, milliseconds);
        set (param::dlTimeR, milliseconds);
        set (param::dlFeedback, 0.0f);
        set (param::dlMix, 1.0f);
        set (param::dlPrism, 0.0f);
        set (param::dlTransform, 0.0f);
    }
};

std::vector<float> quietNoise (int burst, int total, float level = 0.25f)
{
    auto x = testsupport::noiseBurst (burst);
    for (auto& s : x)
        s *= level;
    x.resize ((size_t) total);
    return x;
}

/** The first sample from which wet matches input shifted by lag, or -1. */
double worstMismatch (const std::vector<float>& wet, const std::vector<float>& input, int lag)
{
    double worst = 0.0;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        const float expected = i >= (size_t) lag ? input[i - (size_t) lag] : 0.0f;
        worst = std::max (worst, (double) std::abs (wet[i] - expected));
    }
    return worst;
}

/** Where a burst's energy sits, in samples (its centroid) within [from, to). */
double centroid (const std::vector<float>& x, int from, int to)
{
    double weighted = 0.0, total = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double e = (double) x[(size_t) i] * x[(size_t) i];
        weighted += e * i;
        total += e;
    }
    return weighted / total;
}
} // namespace

TEST (Delay, EchoIsTheInputShiftedByExactlyTheDelayTime)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        DelayRig rig (fs);
        const int lag = (int) std::lround (0.25 * fs);
        const auto input = quietNoise (2000, lag + 4000);
        EXPECT_LT (worstMismatch (rig.wet (input), input, lag), 1e-5) << fs << " Hz";
    }
}

TEST (Delay, FeedbackHalvesEachRepeat)
{
    const double fs = 48000.0;
    DelayRig rig (fs, 100.0f);
    rig.set (param::dlFeedback, 0.5f);
    const int spacing = 4800;
    const auto input = quietNoise (1000, 5 * spacing);
    const auto wet = rig.wet (input);
    double previous = 0.0;
    for (int k = 1; k <= 4; ++k)
    {
        const double level = rms (wet, k * spacing, k * spacing + 1000);
        if (k > 1)
        {
            EXPECT_NEAR (level / previous, 0.5, 0.005) << "repeat " << k;
        }
        EXPECT_LT (rms (wet, k * spacing + 1000, (k + 1) * spacing), 1e-5) << "nothing between repeats";
        previous = level;
    }
}

TEST (Delay, TimeIsKeptBetweenTheLoopLatencyAndFourSeconds)
{
    const double fs = 48000.0;
    // 30 ms is shorter than the loop latency with Pitch (splitter N + the
    // shifter's W/2 + 2 = 256 + 1202): it is raised to K + 2.
    {
        DelayRig rig (fs, 30.0f);
        rig.set (param::dlTransform, 1.0f);
        rig.set (param::dlPitch, 0.0f);
        const auto input = quietNoise (500, 3000);
        EXPECT_LT (worstMismatch (rig.wet (input), input, 256 + 1202 + 2), 1e-5);
        EXPECT_DOUBLE_EQ (rig.unit.core().delaySamples (0.001, qv::fx::delay::Transform::none), 258.0);
    }
    // "8 bars" at 120 BPM is 16 s: cut to 4 s.
    {
        DelayRig rig (fs);
        rig.set (param::dlSync, 1.0f);
        rig.set (param::dlDivL, 16.0f);
        rig.set (param::dlDivR, 16.0f);
        rig.context.tempo = 120.0;
        const auto input = quietNoise (500, (int) (4 * fs) + 1000);
        EXPECT_LT (worstMismatch (rig.wet (input, 512), input, (int) (4 * fs)), 1e-5);
    }
}

TEST (Delay, ATimeOrDivisionThatIsNotANumberCountsAsItsDefault)
{
    const double fs = 48000.0;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { bool synced; float value; };
    for (const auto& c : { Case { false, nan }, Case { false, inf }, Case { true, nan }, Case { true, -inf } })
    {
        DelayRig rig (fs);
        rig.set (param::dlSync, c.synced ? 1.0f : 0.0f);
        rig.set (c.synced ? param::dlDivL : param::dlTimeL, c.value);
        rig.context.tempo = 120.0;
        const auto input = quietNoise (500, 20000);
        // Left's defaults: 375 ms free, "1/8 D" (0.375 s at 120 BPM) synced.
        const auto wet = rig.wet (input);
        EXPECT_LT (worstMismatch (wet, input, 18000), 1e-5) << (c.synced ? "division " : "time ") << c.value;
    }
}

TEST (Delay, PrismSpreadsTheBandsOverThreeTenthsOfASecond)
{
    // A tone at the centre of each band, its arrival taken as the centroid of
    // its energy. With prism +1 band k arrives k/7 of 0.3 s (2057 samples at
    // 48 kHz per band) after the repeat time, so the highest band comes
    // 14400 samples after the lowest; -1 turns the order round. (The two
    // lowest bands are narrower than the splitter's bins, so a tone there
    // leaks into its neighbours: band 1 is held to a wider tolerance, and
    // band 0 has no tone of its own.)
    const double fs = 48000.0;
    const int length = 4800, repeat = 4800;
    struct Band { int k; double centre; double tolerance; };
    const Band bands[] = { { 1, 212.0, 100.0 }, { 2, 424.0, 30.0 }, { 3, 849.0, 30.0 }, { 4, 1697.0, 30.0 },
                           { 5, 3394.0, 30.0 }, { 6, 6788.0, 30.0 }, { 7, 16000.0, 2.0 } };
    for (const float prism : { 1.0f, -1.0f })
    {
        for (const auto& band : bands)
        {
            DelayRig rig (fs, 100.0f);
            rig.set (param::dlPrism, prism);
            const auto input = toneBurst (fs, band.centre, length, repeat + 14400 + length + 1000);
            const auto wet = rig.wet (input);
            const double lag = centroid (wet, 0, (int) wet.size()) - centroid (input, 0, length);
            const int steps = prism > 0.0f ? band.k : 7 - band.k;
            EXPECT_NEAR (lag, repeat + 14400.0 * steps / 7.0, band.tolerance) << "band " << band.k << ", prism " << prism;
        }
    }
}

TEST (Delay, PitchRaisesEachRepeatAnOctaveAtHalfTheLevelKeepingTheSpacing)
{
    const double fs = 48000.0;
    DelayRig rig (fs, 250.0f);
    rig.set (param::dlTransform, 1.0f);
    rig.set (param::dlPitch, 12.0f);
    rig.set (param::dlFeedback, 0.5f);
    const int spacing = 12000, burst = 4800;
    const auto input = toneBurst (fs, 220.0, burst, 4 * spacing + 2 * burst);
    const auto wet = rig.wet (input);

    double previousLevel = 0.0, previousCentre = 0.0;
    for (int k = 1; k <= 3; ++k)
    {
        const int from = k * spacing - 1500, to = k * spacing + burst + 1500;
        const double f = 220.0 * std::pow (2.0, k);
        const double atPitch = levelDb (wet, fs, f, from, to - from);
        EXPECT_GT (atPitch - levelDb (wet, fs, f / 2, from, to - from), 20.0) << "repeat " << k;
        const double level = rms (wet, from, to), centre = centroid (wet, from, to);
        if (k > 1)
        {
            EXPECT_NEAR (20.0 * std::log10 (level / previousLevel), -6.02, 1.0) << "repeat " << k;
            EXPECT_NEAR (centre - previousCentre, spacing, 600.0) << "repeat " << k;
        }
        previousLevel = level;
        previousCentre = centre;
    }
}

TEST (Delay, ShiftMovesTheRepeatByTheSetFrequency)
{
    const double fs = 48000.0;
    for (const float shift : { 100.0f, -100.0f })
    {
        DelayRig rig (fs, 100.0f);
        rig.set (param::dlTransform, 2.0f);
        rig.set (param::dlShift, shift);
        const auto wet = rig.wet (sine (fs, 1000.0, 24000));
        const double moved = levelDb (wet, fs, 1000.0 + shift, 8000, 16000);
        EXPECT_GT (moved, -7.0) << shift;
        EXPECT_GT (moved - levelDb (wet, fs, 1000.0, 8000, 16000), 30.0) << shift;
        EXPECT_GT (moved - levelDb (wet, fs, 1000.0 - shift, 8000, 16000), 30.0) << shift;
    }
}

TEST (Delay, ReverseOnASteadyToneStaysContinuousAtOneLevel)
{
    const double fs = 48000.0;
    DelayRig rig (fs, 250.0f);
    rig.set (param::dlTransform, 3.0f);
    // 400 Hz: 100 periods in the 250 ms the grains reverse.
    const auto input = sine (fs, 400.0, 6 * 12000);
    const auto wet = rig.wet (input);
    // The grains reach 2 D back into the repeats, which begin at D.
    const int settled = 3 * 12000;
    const int window = 480;
    double quietest = 1e9, loudest = 0.0;
    float largestStep = 0.0f;
    for (int s = settled; s + window <= (int) wet.size(); s += window)
    {
        const double level = rms (wet, s, s + window);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    for (size_t i = settled; i < wet.size(); ++i)
        largestStep = std::max (largestStep, std::abs (wet[i] - wet[i - 1]));
    EXPECT_NEAR (loudest, 0.5 / std::sqrt (2.0), 0.01);
    EXPECT_LT (20.0 * std::log10 (loudest / quietest), 0.3);
    EXPECT_LT (largestStep, 1.05f * 0.5f * (float) (2.0 * M_PI * 400.0 / fs));
}

TEST (Delay, TiltLiftsHighsAgainstLowsByTheSetSlope)
{
    const double fs = 48000.0;
    const auto levelOf = [&] (double frequency, float tilt, float modulation)
    {
        DelayRig rig (fs, 50.0f);
        rig.set (param::dlTransform, 4.0f);
        rig.set (param::dlTilt, tilt);
        rig.modulation.values[(size_t) qv::fx::mod::dlTransform] = modulation;
        const auto wet = rig.wet (sine (fs, frequency, 12000));
        return levelDb (wet, fs, frequency, 4000, 8000);
    };
    struct Case { float tilt, modulation; double slope; };
    for (const auto& c : { Case { 6.0f, 1.0f, 12.0 }, Case { 6.0f, 0.0f, 6.0 }, Case { -6.0f, 0.0f, -6.0 } })
    {
        const double slope = levelOf (16000.0, c.tilt, c.modulation) - levelOf (30.0, c.tilt, c.modulation);
        EXPECT_NEAR (slope, c.slope, 0.8) << c.tilt << " dB, modulation " << c.modulation;
    }
}

TEST (Delay, FreezeHoldsTheLoopAndIgnoresNewInputWhileTheDryPasses)
{
    const double fs = 48000.0;
    DelayRig rig (fs, 100.0f);
    rig.set (param::dlFeedback, 0.5f);
    const int spacing = 4800;
    rig.wet (quietNoise (spacing, 2 * spacing));
    rig.set (param::dlFreeze, 1.0f);
    const auto tone = sine (fs, 3000.0, 20 * spacing, 0.3f);
    const auto wet = rig.wet (tone);

    double quietest = 1e9, loudest = 0.0;
    for (int k = 4; k < 20; ++k)
    {
        const double level = rms (wet, k * spacing, (k + 1) * spacing);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    EXPECT_GT (quietest, 0.01);
    EXPECT_LT (20.0 * std::log10 (loudest / quietest), 0.1) << "the held loop keeps its level";
    // The tone is in the output (the wet is output minus the tone) but never in the loop.
    const double noiseNearTone = levelDb (wet, fs, 3010.0, 4 * spacing, 16 * spacing);
    EXPECT_LT (levelDb (wet, fs, 3000.0, 4 * spacing, 16 * spacing) - noiseNearTone, 6.0);
}

TEST (Delay, SwitchingOffFadesTheRepeatsAndSwitchingOnStartsEmpty)
{
    const double fs = 48000.0;
    DelayRig rig (fs, 100.0f);
    rig.set (param::dlFeedback, 0.9f);
    const auto tone = sine (fs, 500.0, 9600, 0.3f);
    const auto before = rig.wet (tone);
    rig.set (param::dlOn, 0.0f);
    const auto after = rig.wet (std::vector<float> (4800));
    const int fade = 960;
    EXPECT_NEAR (after[0], before.back(), 0.05f) << "not cut";
    EXPECT_GT (rms (after, fade - 200, fade - 100), 0.0);
    for (size_t i = (size_t) fade; i < after.size(); ++i)
        ASSERT_EQ (after[i], 0.0f) << "sample " << i;
    EXPECT_TRUE (rig.unit.core().isAsleep());

    rig.set (param::dlOn, 1.0f);
    const auto again = rig.wet (std::vector<float> (20000));
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ (again[i], 0.0f) << "the old repeats are gone, sample " << i;
}

TEST (Delay, ATransformTakenUpAgainNeverReplaysOldAudio)
{
    const double fs = 48000.0;
    for (const float transform : { 1.0f, 3.0f }) // Pitch, Reverse
    {
        DelayRig rig (fs, 100.0f);
        rig.set (param::dlTransform, transform);
        rig.wet (sine (fs, 700.0, 24000, 0.5f));
        rig.set (param::dlTransform, 0.0f);
        rig.wet (std::vector<float> (24000)); // the loop empties (feedback 0)
        rig.set (param::dlTransform, transform);
        const auto again = rig.wet (std::vector<float> (24000));
        EXPECT_LT (testsupport::peakOf (again, 0, (int) again.size()), 1e-6f) << "transform " << transform;
    }
}

TEST (Delay, PlaysWithPrismAndEveryTransformWithoutAllocating)
{
    DelayRig rig (48000.0);
    rig.set (param::dlPrism, 0.7f);
    rig.set (param::dlFeedback, 0.7f);
    std::vector<float> left (2048, 0.1f), right (2048, -0.1f);
    rig.render (left, right);
    testsupport::AllocationCounter counter;
    for (int transform = 0; transform <= 4; ++transform)
    {
        rig.set (param::dlTransform, (float) transform);
        rig.render (left, right);
    }
    rig.set (param::dlFreeze, 1.0f);
    rig.render (left, right);
    EXPECT_EQ (counter.allocations(), 0u);
}

// The loop starts recording in the middle of a steady tone whenever the delay
// is switched on while sound plays, the first time after preparation as much
// as any later time: the first repeat must ramp in, not start with a step.
TEST (Delay, SwitchedOnMidSoundTheFirstRepeatRampsIn)
{
    const struct
    {
        const char* what;
        bool onBefore; // on for the first half second, then off until it sleeps
        double sampleRate, toneHz;
    } table[] = {
        { "first switch-on after preparation", false, 48000.0, 441.3 },
        { "first switch-on after preparation", false, 44100.0, 523.7 },
        { "first switch-on after preparation", false, 96000.0, 311.9 },
        { "switched on again", true, 48000.0, 441.3 },
        { "switched on again", true, 44100.0, 523.7 },
    };
    for (const auto& row : table)
    {
        const double fs = row.sampleRate;
        SCOPED_TRACE (std::string (row.what) + " at " + std::to_string ((int) fs) + " Hz");
        DelayRig rig (fs, 375.0f);
        // Tones a fraction of a period into a cycle when the delay comes on.
        const auto tone = sine (fs, row.toneHz, (int) (2.5 * fs), 0.25f);
        const auto part = [&] (double from, double to)
        {
            return std::vector<float> (tone.begin() + (int) (from * fs), tone.begin() + (int) (to * fs));
        };
        rig.set (param::dlOn, row.onBefore ? 1.0f : 0.0f);
        rig.wet (part (0.0, 0.5));
        rig.set (param::dlOn, 0.0f);
        rig.wet (part (0.5, 1.0)); // fades out and sleeps, or sleeps on
        rig.set (param::dlOn, 1.0f);
        const auto wet = rig.wet (part (1.0, 2.5));
        // The first repeat arrives 375 ms after switching on; from 1 s on the
        // repeat is the steady tone.
        const double steady = largestStep (wet, (int) (1.0 * fs), (int) wet.size());
        const double ratio = largestStep (wet, 0, (int) (1.0 * fs)) / steady;
        std::printf ("%s at %d Hz: first repeat's largest step x%.2f the steady step\n", row.what, (int) fs, ratio);
        EXPECT_LT (ratio, 1.2);
    }
}

TEST (Delay, FreezeHoldsItsHighsAtAnyDelayTime)
{
    const double fs = 48000.0;
    for (const float milliseconds : { 100.0f, 100.01f, 100.5f })
    {
        DelayRig rig (fs, milliseconds);
        rig.set (param::dlFeedback, 0.5f);
        rig.wet (quietNoise ((int) (0.3 * fs), (int) (0.3 * fs)));
        rig.set (param::dlFreeze, 1.0f);
        const auto wet = rig.wet (std::vector<float> ((size_t) (8.5 * fs)));
        const double early = bandLevelDb (wet, fs, 8000.0, 12000.0, (int) (0.5 * fs));
        const double late = bandLevelDb (wet, fs, 8000.0, 12000.0, (int) (8.0 * fs));
        std::printf ("frozen at %.2f ms: 8-12 kHz %.1f dB, 8 s later %.1f dB\n", milliseconds, early, late);
        EXPECT_GT (early, -40.0) << milliseconds;
        EXPECT_LT (std::abs (late - early), 1.0) << milliseconds << " ms: 8-12 kHz from " << early << " to " << late << " dB";
    }
}

} // namespace delay_test

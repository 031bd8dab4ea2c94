/*
 * Tests the output chain's parts on synthetic signals: the DC blocker's 5 Hz corner and its pass
 * band, the look-ahead limiter's exact delay, ceiling and pure-gain action with linked channels,
 * and the soft clip's knee, bound and handling of non-finite input. The last test chains DC
 * blocker and limiter on a stereo path and DC blocker and soft clip on a second path, and feeds
 * both a burst of NaN or infinity to show that both recover. Signals come from sine, and peakOf
 * and allFinite judge the results.
 */
#include <gtest/gtest.h>

#include "engine/output/DcBlocker.h"
#include "engine/output/LookAheadLimiter.h"
#include "engine/output/SoftClip.h"

#include <cmath>
#include <limits>
#include <vector>

namespace output_stage_test
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Starts at phase 0, so sample 0 is always 0.
std::vector<float> sine (double amplitude, double hz, double sampleRate, int count)
{
    std::vector<float> s ((size_t) count);
    for (int i = 0; i < count; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (twoPi * hz * i / sampleRate));
    return s;
}

// Largest absolute value from index from to the end; 0 for an empty range.
float peakOf (const std::vector<float>& s, int from = 0)
{
    float peak = 0.0f;
    for (size_t i = (size_t) from; i < s.size(); ++i)
        peak = std::max (peak, std::abs (s[i]));
    return peak;
}

bool allFinite (const std::vector<float>& s)
{
    for (float x : s)
        if (! std::isfinite (x))
            return false;
    return true;
}
} // namespace

TEST (DcBlocker, SteadyOffsetDecaysWithAFiveHertzCorner)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        qv::DcBlocker blocker;
        blocker.prepare (fs);
        // 100 ms of constant 0.5, e.g. 4800 samples at 48 kHz.
        std::vector<float> offset ((size_t) (0.1 * fs), 0.5f);
        blocker.process (offset.data(), (int) offset.size());

        // The step response of a one-pole high-pass falls to 1/e after 1 / (2 pi fc).
        int crossing = 0;
        // Finds the first sample that has fallen below 0.5/e; for a 5 Hz corner that is 1/(2·pi·5)
        // ≈ 31.8 ms, e.g. about 1528 samples at 48 kHz.
        while (offset[(size_t) crossing] > 0.5f / (float) std::exp (1.0))
            ++crossing;
        const double seconds = crossing / fs;
        EXPECT_NEAR (seconds, 1.0 / (twoPi * 5.0), 0.0005) << fs;
        // 100 ms is pi time constants at 5 Hz, so about 4.3 % of the step remains, under the 6 %
        // bound.
        EXPECT_LT (std::abs (offset.back()), 0.5f * 0.06f) << fs; // e^-3.14 after 100 ms
    }
}

TEST (DcBlocker, PassesAudibleFrequenciesAndRemovesTheOffsetUnderThem)
{
    const double fs = 48000.0;
    qv::DcBlocker blocker;
    blocker.prepare (fs);
    auto signal = sine (0.5, 100.0, fs, 48000);
    for (auto& x : signal)
        x += 0.25f;
    blocker.process (signal.data(), (int) signal.size());

    // The last 100 ms: ten whole periods, mean near 0, peak near 0.5.
    double mean = 0.0;
    for (size_t i = signal.size() - 4800; i < signal.size(); ++i)
        mean += signal[i];
    mean /= 4800.0;
    EXPECT_NEAR (mean, 0.0, 1.0e-3);
    // 43200 starts the last 4800 samples at 48 kHz.
    EXPECT_NEAR (peakOf (signal, 43200), 0.5f, 0.5f * 0.002f); // 100 Hz loses under 0.02 dB
}

TEST (LookAheadLimiter, BoundsAndDelaysByExactlyTheLookAhead)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        double amplitude;
        bool engaged;
        int expectedLookAhead;
        bool expectUnchanged; // output is the input delayed, sample for sample
    };
    // The expected look-ahead is the whole number of samples in 1 ms: 48 at 48 kHz, 44 at 44.1
    // kHz, 96 at 96 kHz.
    const Case cases[] = {
        { "1.2 sine at 48 kHz", 48000.0, 1.2, true, 48, false },
        { "1.2 sine at 44.1 kHz", 44100.0, 1.2, true, 44, false },
        { "1.2 sine at 96 kHz", 96000.0, 1.2, true, 96, false },
        { "quiet sine passes", 48000.0, 0.5, true, 48, true },
        { "limiting off delays only", 48000.0, 1.2, false, 48, true },
    };

    for (const auto& c : cases)
    {
        qv::LookAheadLimiter limiter;
        limiter.prepare (c.sampleRate);
        EXPECT_EQ (limiter.getLatencySamples(), c.expectedLookAhead) << c.name;

        // 50 ms of input, e.g. 2400 samples at 48 kHz.
        const int count = (int) (0.05 * c.sampleRate);
        const auto input = sine (c.amplitude, 440.0, c.sampleRate, count);
        auto left = input, right = input;
        // Process in uneven pieces: the state must carry over.
        for (int done = 0, piece = 1; done < count; done += piece, piece = piece * 3 % 97 + 1)
            limiter.process (left.data() + done, right.data() + done, std::min (piece, count - done), c.engaged);

        const int lag = c.expectedLookAhead;
        // The delay line starts at zero, so the first lag outputs are silent.
        for (int i = 0; i < lag; ++i)
            ASSERT_EQ (left[(size_t) i], 0.0f) << c.name << " sample " << i;

        if (c.expectUnchanged)
        {
            for (int i = lag; i < count; ++i)
                ASSERT_EQ (left[(size_t) i], input[(size_t) (i - lag)]) << c.name << " sample " << i;
            continue;
        }

        EXPECT_LE (peakOf (left), qv::LookAheadLimiter::ceiling) << c.name;
        EXPECT_LE (peakOf (right), qv::LookAheadLimiter::ceiling) << c.name;
        // Gain, never distortion of the timing: every output sample is the
        // input from L samples earlier scaled by a gain in (0, 1].
        for (int i = lag; i < count; ++i)
        {
            const float earlier = input[(size_t) (i - lag)];
            // Inputs near zero are skipped so the ratio does not divide by a tiny value.
            if (std::abs (earlier) > 0.01f)
            {
                const float ratio = left[(size_t) i] / earlier;
                ASSERT_GT (ratio, 0.0f) << c.name << " sample " << i;
                ASSERT_LE (ratio, 1.0f) << c.name << " sample " << i;
            }
        }
        // Limited, not squashed: the settled peaks sit just under the ceiling.
        EXPECT_GT (peakOf (left, count / 2), 0.93f) << c.name;
        // takeSmallestGain reports the lowest gain since the last call and resets to 1, as the
        // next line shows.
        EXPECT_LT (limiter.takeSmallestGain(), 0.85f) << c.name;
        EXPECT_EQ (limiter.takeSmallestGain(), 1.0f) << c.name;
    }
}

TEST (LookAheadLimiter, ASingleSpikeIsAlreadyTamedWhenItArrives)
{
    qv::LookAheadLimiter limiter;
    limiter.prepare (48000.0);
    std::vector<float> left (400, 0.1f), right (400, 0.1f);
    // A lone spike on the left and a smaller one on the right, one sample later.
    left[200] = 3.0f;
    right[201] = -2.0f;
    limiter.process (left.data(), right.data(), 400, true);

    EXPECT_LE (peakOf (left), qv::LookAheadLimiter::ceiling);
    EXPECT_LE (peakOf (right), qv::LookAheadLimiter::ceiling);
    // The left spike leaves the 48-sample delay at 248, scaled exactly to the ceiling.
    EXPECT_NEAR (left[248], qv::LookAheadLimiter::ceiling, 1.0e-4f);
    EXPECT_LT (right[249], -0.5f); // linked channels: the louder spike sets the gain
    // Output 150 is input 102, well before the gain ramp for the spike begins.
    EXPECT_EQ (left[150], 0.1f); // untouched before the ramp starts
}

TEST (SoftClip, PassesBelowTheKneeAndBoundsAbove)
{
    struct Case
    {
        float input;
        float lowest;
        float highest;
    };
    // The knee sits at 0.9225714: inputs up to it pass unchanged, larger ones stay under 0.96605,
    // and NaN and infinity both come out as 0.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 0.5f, 0.5f, 0.5f },
        { 0.9f, 0.9f, 0.9f },
        { -0.9f, -0.9f, -0.9f },
        { 0.9225714f, 0.9225714f, 0.9225714f },
        { 0.95f, 0.9225714f, 0.95f },
        { 2.0f, 0.95f, 0.96605f },
        { -2.0f, -0.96605f, -0.95f },
        { 1.0e30f, 0.96f, 0.96605f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        qv::SoftClip clip;
        float x = c.input;
        clip.process (&x, 1);
        EXPECT_GE (x, c.lowest) << c.input;
        EXPECT_LE (x, c.highest) << c.input;
        if (std::abs (c.input) <= 0.9225714f)
        {
            // Below the knee nothing is reduced, so the smallest ratio stays 1.
            EXPECT_EQ (clip.takeSmallestRatio(), 1.0f) << c.input;
        }
    }

    // Monotonic and continuous through the knee.
    qv::SoftClip clip;
    float previous = 0.0f;
    // Inputs 0 to 4 in steps of 0.001.
    for (int i = 0; i <= 4000; ++i)
    {
        float x = (float) i * 0.001f;
        const float input = x;
        clip.process (&x, 1);
        ASSERT_GE (x, previous) << input;
        // No jump larger than the input step plus 10 %, so the curve stays continuous through the
        // knee.
        ASSERT_LT (x - previous, 0.0011f) << input;
        previous = x;
    }
    // The deepest reduction is at input 4, whose output is near the bound 0.96605.
    EXPECT_NEAR (clip.takeSmallestRatio(), 0.96605f / 4.0f, 0.01f);
}

TEST (OutputStage, ABurstOfNonFiniteSamplesLeavesLaterOutputFiniteAndSounding)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    for (float bad : badValues)
    {
        const double fs = 48000.0;
        qv::DcBlocker dcLeft, dcRight;
        qv::LookAheadLimiter limiter;
        qv::SoftClip clipLeft;
        dcLeft.prepare (fs);
        dcRight.prepare (fs);
        limiter.prepare (fs);

        auto left = sine (0.8, 440.0, fs, 4800);
        auto right = left;
        // Samples 100–109 alternate between the bad value and its negation; -NaN is still NaN.
        for (int i = 100; i < 110; ++i)
            left[(size_t) i] = right[(size_t) i] = (i % 2 == 0 ? bad : -bad);
        // The second path starts from the same corrupted input before the DC blocker runs.
        auto live = left;

        dcLeft.process (left.data(), 4800);
        dcRight.process (right.data(), 4800);
        limiter.process (left.data(), right.data(), 4800, true);
        qv::DcBlocker dcLive;
        dcLive.prepare (fs);
        dcLive.process (live.data(), 4800);
        clipLeft.process (live.data(), 4800);

        EXPECT_TRUE (allFinite (left)) << bad;
        EXPECT_TRUE (allFinite (right)) << bad;
        EXPECT_TRUE (allFinite (live)) << bad;
        // 50 ms later the sine is back at its level on both paths.
        EXPECT_NEAR (peakOf (left, 2400), 0.8f, 0.02f) << bad;
        EXPECT_NEAR (peakOf (live, 2400), 0.8f, 0.02f) << bad;
    }
}

} // namespace output_stage_test

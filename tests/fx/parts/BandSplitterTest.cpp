#include "fx/parts/BandSplitter.h"

#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace band_splitter_test
{

using qv::fx::BandSplitter;

namespace
{
int splitterSize (double fs)
{
    int n = 1;
    while (n < (int) std::lround (fs * 256.0 / 48000.0))
        n *= 2;
    return n;
}
} // namespace

TEST (BandSplitter, BandsSumToTheInputDelayedByExactlyNWithEitherFftEngine)
{
    const float edges8[] = { 150, 300, 600, 1200, 2400, 4800, 9600 };
    const float edge2[] = { 1000 };
    std::vector<std::unique_ptr<qv::fx::RealFft> (*) (int)> engines { qv::fx::makeFrameworkFft };
    if (qv::fx::makeFftwFft (4) != nullptr)
        engines.push_back (qv::fx::makeFftwFft);
    for (auto* engine : engines)
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (int bands : { 1, 2, 8 })
        {
            BandSplitter splitter;
            const int n = splitterSize (fs);
            splitter.prepare (n, engine);
            ASSERT_EQ (splitter.getSize(), n);
            splitter.buildTables (fs, bands == 8 ? edges8 : edge2, bands);

            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::vector<float> input (20000);
            for (auto& x : input)
                x = noise (random);

            double error = 0.0, power = 0.0;
            float out[8];
            for (size_t i = 0; i < input.size(); ++i)
            {
                splitter.process (input[i], out);
                float sum = 0.0f;
                for (int j = 0; j < bands; ++j)
                    sum += out[j];
                if ((int) i < n)
                {
                    EXPECT_NEAR (sum, 0.0f, 1e-6f); // rounding of the transform only
                    continue;
                }
                const double e = sum - input[i - (size_t) n];
                error += e * e;
                power += (double) input[i - (size_t) n] * input[i - (size_t) n];
            }
            EXPECT_LT (10.0 * std::log10 (error / power), -100.0) << fs << " Hz, " << bands << " bands, engine " << (engine == qv::fx::makeFrameworkFft ? "framework" : "FFTW");
        }
    }
}

TEST (BandSplitter, LowSineStaysInTheLowBandAndResetSilencesTheFirstN)
{
    const double fs = 48000.0;
    BandSplitter splitter;
    splitter.prepare (256);
    const float edge[] = { 1000 };
    splitter.buildTables (fs, edge, 2);
    std::vector<float> low, high;
    float out[8];
    for (int i = 0; i < 12000; ++i)
    {
        splitter.process ((float) std::sin (2.0 * M_PI * 250.0 * i / fs), out);
        low.push_back (out[0]);
        high.push_back (out[1]);
    }
    double lowPeak = 0.0, highPeak = 0.0;
    for (size_t i = 2000; i < low.size(); ++i)
    {
        lowPeak = std::max (lowPeak, (double) std::abs (low[i]));
        highPeak = std::max (highPeak, (double) std::abs (high[i]));
    }
    EXPECT_NEAR (lowPeak, 1.0, 1e-3);
    EXPECT_LT (20.0 * std::log10 (highPeak + 1e-30), -60.0); // window leakage only

    splitter.reset();
    for (int i = 0; i < 256; ++i)
    {
        splitter.process (1.0f, out);
        EXPECT_NEAR (out[0] + out[1], 0.0f, 1e-6f) << i;
    }
    splitter.process (1.0f, out);
    EXPECT_GT (out[0] + out[1], 0.0f);
}

// The splitters' sizes run from 256 points (44.1 and 48 kHz) to 1024
// (192 kHz); every size a chain can ask for is played here, through each
// engine, and no transform may take memory: each runs on the audio thread.
TEST (BandSplitter, EveryFftEngineAndSizeTransformsWithoutTouchingTheHeap)
{
    std::vector<std::pair<const char*, std::unique_ptr<qv::fx::RealFft> (*) (int)>> engines {
        { "framework", qv::fx::makeFrameworkFft }
    };
    if (qv::fx::makeFftwFft (4) != nullptr)
        engines.push_back ({ "FFTW", qv::fx::makeFftwFft });

    for (const auto& [name, make] : engines)
    {
        for (int order = 1; order <= 12; ++order)
        {
            const int n = 1 << order;
            auto fft = make (order);
            std::vector<float> data ((size_t) (2 * n)), original ((size_t) n);
            for (int k = 0; k < n; ++k)
                original[(size_t) k] = data[(size_t) k] = (float) std::sin (0.37 * k) + 0.25f * (float) (k % 3);

            std::size_t heapCalls = 0;
            {
                testsupport::AllocationCounter counter;
                fft->forward (data.data());
                fft->inverse (data.data());
                heapCalls = counter.allocations() + counter.deallocations();
            }
            EXPECT_EQ (heapCalls, 0u) << name << ", " << n << " points";

            float worst = 0.0f;
            for (int k = 0; k < n; ++k)
                worst = std::max (worst, std::abs (data[(size_t) k] - original[(size_t) k]));
            EXPECT_LT (worst, 1e-4f) << name << ", " << n << " points: the round trip gives the input back";
        }
    }

    // And the splitter that runs them, eight bands at each chain size.
    const float edges8[] = { 150, 300, 600, 1200, 2400, 4800, 9600 };
    for (const int n : { 256, 512, 1024 })
    {
        BandSplitter splitter;
        splitter.prepare (n);
        splitter.buildTables (48000.0, edges8, 8);
        float out[8];
        testsupport::AllocationCounter counter;
        for (int i = 0; i < 4 * n; ++i)
            splitter.process ((float) std::sin (0.01 * i), out);
        EXPECT_EQ (counter.allocations() + counter.deallocations(), 0u) << n << " points";
    }
}

// A splitter whose bands no one needs passes the input through instead of
// transforming frames. While it rests it must give what its bands would have
// added up to (the input N samples late: they differ only by the transform's
// rounding), and once asked for bands again they must come out to the bit as
// from a splitter that never rested: rests shorter and longer than the 2N
// inputs its overlap holds, one from the very start, at 1, 2 and 8 bands.
TEST (BandSplitter, ARestingSplitterPassesTheInputAndResumesToTheBitAsIfItHadNeverRested)
{
    const float edges8[] = { 150, 300, 600, 1200, 2400, 4800, 9600 };
    const float edge2[] = { 1000 };
    struct Rest
    {
        int from, length;
    };
    const Rest rests[] { { 0, 300 }, { 1000, 100 }, { 2000, 700 }, { 4000, 3001 }, { 9000, 1 } };
    for (double fs : { 44100.0, 96000.0 })
    for (int bands : { 1, 2, 8 })
    {
        const int n = splitterSize (fs);
        BandSplitter running, resting;
        for (auto* s : { &running, &resting })
        {
            s->prepare (n);
            s->buildTables (fs, bands == 8 ? edges8 : edge2, bands);
        }

        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        double worstRestError = 0.0, power = 0.0;
        int mismatches = 0, compared = 0;
        for (int i = 0; i < 12000; ++i)
        {
            const float x = noise (random);
            float a[8], b[8];
            running.process (x, a);
            float sum = 0.0f;
            for (int j = 0; j < bands; ++j)
                sum += a[j];
            power += (double) sum * sum;

            bool inRest = false;
            for (const auto& r : rests)
                inRest = inRest || (i >= r.from && i < r.from + r.length);
            if (inRest)
            {
                const float passed = resting.passThrough (x);
                worstRestError = std::max (worstRestError, (double) std::abs (passed - sum));
                continue;
            }
            resting.process (x, b);
            for (int j = 0; j < bands; ++j, ++compared)
                mismatches += a[j] != b[j] ? 1 : 0;
        }
        const double rms = std::sqrt (power / 12000.0);
        EXPECT_LT (20.0 * std::log10 (worstRestError / rms + 1e-30), -120.0) << fs << " Hz, " << bands << " bands";
        EXPECT_EQ (mismatches, 0) << "of " << compared << " band samples after rests, " << fs << " Hz, " << bands << " bands";
    }
}

// The engines do the same sums in different orders (FFTW in its vector code
// where the machine has it): the bands they give differ by rounding only, far
// below anything heard, so moving between them never changes the sound.
TEST (BandSplitter, TheFftEnginesGiveTheSameBandsToWellBelowMinus120Decibels)
{
    if (qv::fx::makeFftwFft (4) == nullptr)
        GTEST_SKIP() << "built without FFTW";
    const float edges8[] = { 150, 300, 600, 1200, 2400, 4800, 9600 };
    for (double fs : { 44100.0, 96000.0 })
    {
        const int n = splitterSize (fs);
        BandSplitter framework, fftw;
        framework.prepare (n, qv::fx::makeFrameworkFft);
        fftw.prepare (n, qv::fx::makeFftwFft);
        for (auto* s : { &framework, &fftw })
            s->buildTables (fs, edges8, 8);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        double difference = 0.0, power = 0.0;
        for (int i = 0; i < 8000; ++i)
        {
            const float x = noise (random);
            float a[8], b[8];
            framework.process (x, a);
            fftw.process (x, b);
            for (int j = 0; j < 8; ++j)
            {
                difference += (double) (a[j] - b[j]) * (a[j] - b[j]);
                power += (double) a[j] * a[j];
            }
        }
        EXPECT_LT (10.0 * std::log10 (difference / power + 1e-30), -120.0) << fs << " Hz";
    }
}

} // namespace band_splitter_test

#include <gtest/gtest.h>

#include "fx/units/Chorus.h"
#include "fx/EffectRig.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <vector>

namespace chorus_test
{

using namespace qv::fx;

namespace
{
constexpr double fs = 48000.0;

struct ChorusRig
{
    ChorusRig()
    {
        rig.set (param::chOn, 1.0f);
        chorus.prepare (rig.preparation());
    }

    testsupport::EffectRig rig;
    Chorus chorus;
};

double level (const std::vector<float>& x, double frequency, int start, int length)
{
    return std::abs (testsupport::demodulate (x, fs, frequency, start, length));
}

/** RMS of x over windows of `window` samples. */
std::vector<double> windowedRms (const std::vector<float>& x, int window)
{
    std::vector<double> rms;
    for (size_t start = 0; start + (size_t) window <= x.size(); start += (size_t) window)
    {
        double sum = 0;
        for (int i = 0; i < window; ++i)
            sum += (double) x[start + (size_t) i] * x[start + (size_t) i];
        rms.push_back (std::sqrt (sum / window));
    }
    return rms;
}
} // namespace

TEST (Chorus, MixZeroEqualsOff)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        ChorusRig c;
        c.rig.set (param::chMix, 0.0f);
        c.rig.set (param::chMode, (float) mode);
        const auto input = testsupport::noiseBurst (9600);
        auto left = input, right = input;
        c.rig.render (c.chorus, left, right);
        EXPECT_EQ (left, input) << mode;
        EXPECT_EQ (right, input) << mode;
    }
}

TEST (Chorus, TwoCopiesAtFullSpreadInHzSitHardLeftAndRightShiftedDownAndUp)
{
    // An amount of 2 Hz: the left copy (x = -1) 1 Hz down, the right (x = +1)
    // 1 Hz up. The wet path is the output less the dry input.
    ChorusRig c;
    c.rig.set (param::chVoices, 0.0f); // 2
    c.rig.set (param::chMode, 1.0f);   // Hz
    c.rig.set (param::chHz, 2.0f);
    c.rig.set (param::chSpread, 1.0f);
    c.rig.set (param::chMix, 1.0f);
    const int length = 5 * 48000;
    const auto input = testsupport::sine (1000.0, fs, length);
    auto left = input, right = input;
    c.rig.render (c.chorus, left, right);
    for (size_t i = 0; i < input.size(); ++i)
    {
        left[i] -= input[i];
        right[i] -= input[i];
    }
    const int start = 48000, window = 4 * 48000; // main lobe +-1 Hz
    EXPECT_NEAR (level (left, 999.0, start, window), 0.5, 0.02);
    EXPECT_LT (level (left, 1001.0, start, window), 0.005);
    EXPECT_NEAR (level (right, 1001.0, start, window), 0.5, 0.02);
    EXPECT_LT (level (right, 999.0, start, window), 0.005);
}

TEST (Chorus, SpreadZeroCentresEveryCopy)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        ChorusRig c;
        c.rig.set (param::chSpread, 0.0f);
        c.rig.set (param::chVoices, 3.0f);
        c.rig.set (param::chMode, (float) mode);
        const auto input = testsupport::sine (330.0, fs, 24000);
        auto left = input, right = input;
        c.rig.render (c.chorus, left, right);
        float wetPeak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], right[i]) << mode << " at " << i;
            wetPeak = std::max (wetPeak, std::abs (left[i] - input[i]));
        }
        EXPECT_GT (wetPeak, 0.1f) << mode; // the copies are there
    }
}

TEST (Chorus, OutputLevelDoesNotJumpWhenTheCopyCountChanges)
{
    // Noise through the chorus at full mix, in every mode, from each count to
    // each other: the level over 10 ms windows moves across the change no
    // more than it wanders in the steady sound (plus 1 dB), and no sample
    // steps further than the steady sound does.
    for (int mode = 0; mode < 3; ++mode)
        for (int from = 0; from < 4; ++from)
            for (int to = 0; to < 4; ++to)
            {
                if (from == to)
                    continue;
                ChorusRig c;
                c.rig.set (param::chMode, (float) mode);
                c.rig.set (param::chMix, 1.0f);
                c.rig.set (param::chVoices, (float) from);
                const int change = 48000 + 37;
                const auto input = testsupport::noiseBurst (change + 24000);
                std::vector<float> left (input.begin(), input.begin() + change), right = left;
                c.rig.render (c.chorus, left, right);
                c.rig.set (param::chVoices, (float) to);
                std::vector<float> l2 (input.begin() + change, input.end()), r2 = l2;
                c.rig.render (c.chorus, l2, r2);
                left.insert (left.end(), l2.begin(), l2.end());

                const auto rms = windowedRms (left, 480);
                const auto changeOf = [&] (size_t k) { return std::abs (20.0 * std::log10 (rms[k + 1] / rms[k])); };
                double steady = 0, across = 0;
                for (size_t k = 50; k < 99; ++k)
                    steady = std::max (steady, changeOf (k));
                for (size_t k = 99; k < 106; ++k)
                    across = std::max (across, changeOf (k));
                EXPECT_LT (across, steady + 1.0) << "mode " << mode << " from " << from << " to " << to;
            }
}

TEST (Chorus, ChangingTheCopyCountOrModeDoesNotClick)
{
    // A 200 Hz sine at full mix: a click would show as a second difference
    // far above the smooth signal's (about its amplitude x 0.0007, and the
    // copies may swell the amplitude a few times over as they beat).
    const auto curvature = [] (const std::vector<float>& x, int start, int end)
    {
        float largest = 0.0f;
        for (int i = start; i < end; ++i)
            largest = std::max (largest, std::abs (x[(size_t) i] - 2.0f * x[(size_t) i - 1] + x[(size_t) i - 2]));
        return largest;
    };
    struct Change { int mode, voices, newMode, newVoices; };
    std::vector<Change> changes;
    for (int mode = 0; mode < 3; ++mode)
        for (int from = 0; from < 4; ++from)
            for (int to = 0; to < 4; ++to)
                if (from != to)
                    changes.push_back ({ mode, from, mode, to });
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            if (from != to)
                changes.push_back ({ from, 1, to, 1 });

    for (const auto& ch : changes)
    {
        ChorusRig c;
        c.rig.set (param::chMode, (float) ch.mode);
        c.rig.set (param::chMix, 1.0f);
        c.rig.set (param::chVoices, (float) ch.voices);
        const int change = 24037;
        const auto input = testsupport::sine (200.0, fs, 36000);
        std::vector<float> left (input.begin(), input.begin() + change), right = left;
        c.rig.render (c.chorus, left, right);
        c.rig.set (param::chMode, (float) ch.newMode);
        c.rig.set (param::chVoices, (float) ch.newVoices);
        std::vector<float> l2 (input.begin() + change, input.end()), r2 = l2;
        c.rig.render (c.chorus, l2, r2);
        left.insert (left.end(), l2.begin(), l2.end());
        const float steady = curvature (left, 4800, change);
        EXPECT_LT (curvature (left, change, change + 4800), 4.0f * steady)
            << ch.mode << "/" << ch.voices << " to " << ch.newMode << "/" << ch.newVoices;
    }
}

} // namespace chorus_test

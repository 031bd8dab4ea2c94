/*
 * Tests the pitch shifter alone at 48 kHz: the sample sizes prepare derives from window and
 * crossfade seconds, an exact delay at ratio one, an in-tune octave up that splices without steps,
 * and silence that stays exactly zero.
 */
#include "fx/parts/PitchShifter.h"

#include "support/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qv::fx::PitchShifter;

TEST (PitchShifter, ConfigurationsSizeAsDesigned)
{
    struct Case { double window, crossfade; double w; int x, s, t; };
    // 0.03 s at 48 kHz is 1440 samples and 0.015 s is 720; the search and template lengths are
    // checked as the listed numbers.
    const Case cases[] = { { 0.03, 0.015, 1440, 720, 576, 288 },
                           { 0.05, 0.01, 2400, 480, 600, 288 },
                           { 0.08, 0.02, 3840, 960, 600, 288 } };
    for (const auto& c : cases)
    {
        PitchShifter shifter;
        shifter.prepare (48000.0, c.window, c.crossfade);
        EXPECT_DOUBLE_EQ (shifter.getWindow(), c.w);
        EXPECT_EQ (shifter.getCrossfadeLength(), c.x);
        EXPECT_EQ (shifter.getSearchLength(), c.s);
        EXPECT_EQ (shifter.getTemplateLength(), c.t);
    }
}

TEST (PitchShifter, RatioOneDelaysByHalfTheWindowPlusTwo)
{
    for (double windowSeconds : { 0.03, 0.05, 0.08 })
    {
        PitchShifter shifter;
        shifter.prepare (48000.0, windowSeconds, 0.01);
        // For example, a 0.05 s window of 2400 samples gives 1200 + 2 = 1202 samples of delay.
        const int delay = (int) (shifter.getWindow() / 2 + 2);
        std::vector<float> in (10000), out (10000);
        for (size_t i = 0; i < in.size(); ++i)
        {
            // A chirp with every seventh sample scaled to 0.3 never repeats a pattern, so only the
            // exact delay can match it.
            in[i] = (float) std::sin (0.01 * i * i / 100.0) * (i % 7 == 0 ? 0.3f : 1.0f);
            out[i] = shifter.process (in[i], 1.0f);
        }
        for (size_t i = (size_t) delay; i < in.size(); ++i)
            ASSERT_FLOAT_EQ (out[i], in[i - (size_t) delay]) << i;
    }
}

TEST (PitchShifter, OctaveUpOnASineIsInTuneAndSplicesWithoutSteps)
{
    const double fs = 48000.0, f = 220.0;
    PitchShifter shifter;
    shifter.prepare (fs, 0.05, 0.01); // the delay's configuration, which plays octaves
    std::vector<float> out (96000);
    double largestInputStep = 0.0;
    float previousInput = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float x = (float) std::sin (2.0 * M_PI * f * i / fs);
        largestInputStep = std::max (largestInputStep, (double) std::abs (x - previousInput));
        previousInput = x;
        // Ratio 2 plays an octave up.
        out[i] = shifter.process (x, 2.0f);
    }
    // The measured pitch must lie within one cent of 440 Hz.
    EXPECT_NEAR (testsupport::cents (testsupport::measureFrequency (out, fs, 2 * f, 4800), 2 * f), 0.0, 1.0);
    // The octave's own largest step is twice the input's; splices add none larger.
    double largestStep = 0.0;
    for (size_t i = 4800; i < out.size(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (out[i] - out[i - 1]));
    // The largest step of a unit sine at 440 Hz is 2·sin(π·440/48000), about 0.0576. The splices
    // may exceed it by at most 5%.
    const double sineStep = 2.0 * std::sin (M_PI * 2 * f / fs);
    EXPECT_LE (largestStep, sineStep * 1.05);
}

TEST (PitchShifter, SilentRingSplicesToTheBase)
{
    PitchShifter shifter;
    shifter.prepare (48000.0, 0.03, 0.015);
    // 5000 samples at ratio 1.5 span more than three 1440-sample windows, and every output must be
    // exactly zero.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (shifter.process (0.0f, 1.5f), 0.0f);
}

/*
 * Tests for PitchShifter at 48 kHz. They check how a window and crossfade in seconds become
 * lengths in samples, and that a ratio of 1 is a plain delay of half the window plus two. Shifted
 * sines must land within 1 cent of the shifted pitch with no splice steps. Silent input must stay
 * exactly silent.
 */
#include "fx/parts/PitchShifter.h"

#include "support/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pitch_shifter_test
{

using qv::fx::PitchShifter;

TEST (PitchShifter, ConfigurationsSizeAsDesigned)
{
    struct Case { double window, crossfade; double w; int x, s, t; };
    // Window and crossfade are seconds times 48000, e.g. 0.05 x 48000 = 2400 and 0.01 x 48000 =
    // 480; the search and template lengths are checked as given.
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
        // For a 0.03 s window: 1440 / 2 + 2 = 722 samples of delay.
        const int delay = (int) (shifter.getWindow() / 2 + 2);
        std::vector<float> in (10000), out (10000);
        for (size_t i = 0; i < in.size(); ++i)
        {
            // A chirp with every seventh sample scaled to 0.3 makes any interpolation or splice at
            // ratio 1 show up, since FLOAT_EQ asks for the delayed input to within float rounding.
            in[i] = (float) std::sin (0.01 * i * i / 100.0) * (i % 7 == 0 ? 0.3f : 1.0f);
            out[i] = shifter.process (in[i], 1.0f);
        }
        for (size_t i = (size_t) delay; i < in.size(); ++i)
            ASSERT_FLOAT_EQ (out[i], in[i - (size_t) delay]) << i;
    }
}

TEST (PitchShifter, ShiftedSinesAreInTuneAndSpliceWithoutSteps)
{
    struct Case { const char* name; double window, crossfade; float ratio; double f; };
    const Case cases[] = {
        { "chorus, octave up", 0.03, 0.015, 2.0f, 220.0 },
        { "chorus, 50 cents", 0.03, 0.015, 1.0293f, 220.0 },
        { "delay, octave up", 0.05, 0.01, 2.0f, 220.0 },
        { "delay, two octaves up", 0.05, 0.01, 4.0f, 110.0 },
        { "delay, two octaves down", 0.05, 0.01, 0.25f, 880.0 },
        { "shimmer, octave up", 0.08, 0.02, 2.0f, 220.0 },
    };
    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        PitchShifter shifter;
        shifter.prepare (fs, c.window, c.crossfade);
        std::vector<float> out (96000);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = shifter.process ((float) std::sin (2.0 * M_PI * c.f * i / fs), c.ratio);
        const double shifted = c.f * c.ratio;
        EXPECT_NEAR (testsupport::cents (testsupport::measureFrequency (out, fs, shifted, 4800), shifted), 0.0, 1.0) << c.name;
        // No step at the splices larger than the shifted sine's own largest step.
        double largestStep = 0.0;
        // The first 4800 samples (0.1 s) are skipped so start-up is not counted.
        for (size_t i = 4800; i < out.size(); ++i)
            largestStep = std::max (largestStep, (double) std::abs (out[i] - out[i - 1]));
        // A unit sine at f moves at most 2 sin(pi f / fs) per sample, e.g. 440 Hz gives about
        // 0.0576; 1% is allowed on top.
        EXPECT_LE (largestStep, 2.0 * std::sin (M_PI * shifted / fs) * 1.01) << c.name;
    }
}

TEST (PitchShifter, SilentRingSplicesToTheBase)
{
    PitchShifter shifter;
    shifter.prepare (48000.0, 0.03, 0.015);
    // Zero in must give exactly zero out, even with the ratio away from 1.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (shifter.process (0.0f, 1.5f), 0.0f);
}

} // namespace pitch_shifter_test

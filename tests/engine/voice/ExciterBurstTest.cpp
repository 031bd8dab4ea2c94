#include <gtest/gtest.h>

#include "engine/voice/ExciterRig.h"

#include <algorithm>

namespace exciter_burst_test
{

using namespace testsupport;

namespace
{
// A low note: its period (1468 samples at 48 kHz) is longer than any burst
// below, so the first period of the output is the burst alone, before the
// string's loop sends anything back.
constexpr int lowNote = 24;

/** The envelope of the burst window as the output shows it: the magnitude of
    each sample over the loudest, from the first sample that sounds to the
    last one. */
std::vector<double> windowShape (const std::vector<float>& out, int searchEnd)
{
    const float peak = peakOf (out, 0, searchEnd);
    int first = -1, last = -1;
    for (int i = 0; i < searchEnd; ++i)
        if (std::abs (out[(size_t) i]) > 1e-4f * peak)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    std::vector<double> shape;
    for (int i = first; first >= 0 && i <= last; ++i)
        shape.push_back (std::abs (out[(size_t) i]) / peak);
    return shape;
}

double energy (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}
} // namespace

// The burst lasts its length, rounded to samples and never below four, and
// fades in and out over 0.25 ms, or over a quarter of a shorter burst, so a
// pluck never clicks. Gated external input passes through exactly that
// window; the Exciter row reads it; the noise burst sounds within it.
TEST (ExciterBurst, LastsItsLengthAndFadesAtBothEnds)
{
    struct Case
    {
        double sampleRate;
        float milliseconds;
        float columnDepth; // a pin into Burst Length: four octaves of time at full depth
        int samples, fade;
    };
    const Case cases[] = {
        { 48000.0, 5.0f, 0.0f, 240, 12 },   // the default pluck
        { 48000.0, 1.0f, 0.0f, 48, 12 },
        { 44100.0, 1.0f, 0.0f, 44, 11 },
        { 96000.0, 1.0f, 0.0f, 96, 24 },    // fades last 0.25 ms at any rate
        { 48000.0, 0.2f, 0.0f, 10, 2 },     // a short burst fades over a quarter of itself
        { 48000.0, 1.0f, 0.25f, 96, 12 },   // the column doubles the length per quarter
        { 48000.0, 1.0f, -0.25f, 24, 6 },
        { 48000.0, 0.2f, -0.5f, 4, 1 },     // 2.4 samples asked: four played
        { 48000.0, 0.2f, -1.0f, 4, 1 },     // 0.6 samples asked: four played
    };
    for (const auto& c : cases)
    {
        const std::string what = std::to_string (c.milliseconds) + " ms, column " + std::to_string (c.columnDepth) + " at "
                               + std::to_string ((int) c.sampleRate) + " Hz";
        const int searchEnd = (int) (0.02 * c.sampleRate);
        const std::vector<ProcessorRig::Event> pluck { { 0.0, ProcessorRig::on (lowNote) } };
        const auto setUp = [&] (ExciterRig& rig)
        {
            rig.set ("burstLength", c.milliseconds);
            if (c.columnDepth != 0.0f)
                rig.pin ("macro1", "burstlen", c.columnDepth);
        };

        // Gated external input alone.
        ExciterRig gated (c.sampleRate);
        setUp (gated);
        gated.set ("blend", 1.0f);
        gated.feedAlternating (0.25f);
        const auto window = windowShape (gated.play (0.03, pluck), searchEnd);
        ASSERT_EQ ((int) window.size(), c.samples) << what;

        int rising = 0;
        while (rising < c.samples && window[(size_t) rising] < 0.9999)
            ++rising;
        EXPECT_EQ (rising, c.fade) << what;
        double steepest = 0.0;
        for (size_t i = 0; i < window.size(); ++i)
        {
            EXPECT_NEAR (window[i], window[window.size() - 1 - i], 5e-3) << what << ", sample " << i; // mirrored
            if ((int) i >= c.fade && (int) i < c.samples - c.fade)
            {
                EXPECT_NEAR (window[i], 1.0, 1e-3) << what << ", sample " << i;
            }
            if (i + 1 < window.size() && (int) i < c.fade)
            {
                EXPECT_GT (window[i + 1], window[i]) << what << ", sample " << i;
            }
            steepest = std::max (steepest, std::abs ((i + 1 < window.size() ? window[i + 1] : 0.0) - window[i]));
        }
        // No step bigger than twice a straight ramp over the fade.
        EXPECT_LE (steepest, 2.0 / (c.fade + 1)) << what;

        // The Exciter row reads the same window while the noise burst plays:
        // routed to Ext In to Filters it lets the input through, with the
        // string itself silent.
        ExciterRig routed (c.sampleRate);
        setUp (routed);
        routed.set ("exciterLevel", 0.0f);
        routed.feedAlternating (0.25f);
        ASSERT_TRUE (routed.pin ("exciter", "extfilter", 1.0f));
        const auto read = windowShape (routed.play (0.03, pluck), searchEnd);
        ASSERT_EQ (read.size(), window.size()) << what;
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_NEAR (read[i], window[i], 1e-3) << what << ", sample " << i;

        // The noise burst sounds inside its window and through to its end.
        // After it only the slow tail of the excitation high-pass is left,
        // which the difference of neighbouring samples all but removes.
        ExciterRig noise (c.sampleRate);
        setUp (noise);
        const auto out = noise.play (0.03, pluck);
        std::vector<float> steps (out.size(), 0.0f);
        for (size_t i = 1; i < out.size(); ++i)
            steps[i] = out[i] - out[i - 1];
        const double inside = energy (steps, 0, c.samples + 1);
        EXPECT_LT (energy (steps, c.samples + 1, searchEnd), 1e-4 * inside) << what;
        EXPECT_GT (energy (out, c.samples / 2, c.samples), 0.02 * energy (out, 0, c.samples)) << what;
    }
}

// A burst shorter than the string's period would feed it less energy than a
// long one; the burst is scaled by the square root of period over length, so
// any length plucks the string about as hard, within twice and a quarter.
// The same seed gives every length the same noise, so while both bursts are
// still at full window their outputs differ by that scale alone.
TEST (ExciterBurst, ShortBurstsPlayLouderSoEveryLengthPlucksAlike)
{
    struct Case
    {
        double periods; // burst length in periods of the note
        float columnDepth;
        double gain;    // against a burst of one period
    };
    const Case cases[] = {
        { 0.125, 0.0f, 2.0 }, // at most twice
        { 0.25, 0.0f, 2.0 },
        { 0.5, 0.0f, std::sqrt (2.0) },
        { 2.0, 0.0f, std::sqrt (0.5) },
        { 4.0, 0.0f, 0.5 },
        { 16.0, 0.0f, 0.25 },
        { 22.0, 0.0f, 0.25 },  // at least a quarter
        { 4.0, -0.5f, 1.0 },   // the column's length is the one that counts
        { 1.0, 0.5f, 0.5 },
    };
    const double fs = 48000.0;
    const int note = 45;
    const double periodSamples = fs / noteHz (note);
    const double periodMs = 1000.0 / noteHz (note);
    const int fade = (int) std::lround (0.00025 * fs);
    const std::vector<ProcessorRig::Event> pluck { { 0.0, ProcessorRig::on (note) } };
    const auto playBurst = [&] (double periods, float columnDepth)
    {
        ExciterRig rig (fs);
        rig.set ("burstLength", (float) (periods * periodMs));
        if (columnDepth != 0.0f)
            rig.pin ("macro1", "burstlen", columnDepth);
        return rig.play (0.02, pluck);
    };
    const auto reference = playBurst (1.0, 0.0f);
    for (const auto& c : cases)
    {
        const auto out = playBurst (c.periods, c.columnDepth);
        const double played = c.periods * std::exp2 (4.0 * c.columnDepth);
        const int shared = (int) (std::min (played, 1.0) * periodSamples) - fade;
        EXPECT_NEAR (std::sqrt (energy (out, 0, shared) / energy (reference, 0, shared)), c.gain, 1e-3 * c.gain)
            << c.periods << " periods, column " << c.columnDepth;
    }
}

} // namespace exciter_burst_test

#include <gtest/gtest.h>

#include "engine/voice/ExciterRig.h"

#include <complex>

namespace exciter_colour_test
{

using namespace testsupport;

namespace
{
constexpr double fs = 48000.0;
// A low note whose first period (1468 samples) holds the whole 25 ms burst
// before the string's loop sends anything back.
constexpr int lowNote = 24;
constexpr int burstSamples = 1200;

/** The energy of x[0, burstSamples) between two frequencies (Hz), from its
    spectrum through a Hann window. */
double bandEnergy (const std::vector<float>& x, double low, double high)
{
    const int n = burstSamples;
    double sum = 0.0;
    for (int bin = (int) std::ceil (low * n / fs); bin <= (int) std::floor (high * n / fs); ++bin)
    {
        std::complex<double> acc;
        for (int i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / n);
            acc += (double) x[(size_t) i] * hann * std::polar (1.0, -2.0 * M_PI * bin * i / n);
        }
        sum += std::norm (acc);
    }
    return sum;
}

double rmsOfBurst (const std::vector<float>& x)
{
    double sum = 0.0;
    for (int i = 0; i < burstSamples; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / burstSamples);
}

struct Tilt
{
    double tilt;  // the treble-to-bass ratio against the reference's
    double level; // the burst's RMS against the reference's
};

Tilt against (const std::vector<float>& x, const std::vector<float>& reference)
{
    const auto ratio = [] (const std::vector<float>& y) { return bandEnergy (y, 3000.0, 12000.0) / bandEnergy (y, 50.0, 400.0); };
    return { ratio (x) / ratio (reference), rmsOfBurst (x) / rmsOfBurst (reference) };
}
} // namespace

// Burst Colour darkens the noise through a low-pass below 0 and brightens it
// through a high-pass above 0, each with a gain that keeps the burst about as
// loud (until the darkest settings, where the gain is capped); the column
// adds to the knob within -1..1. Each case is measured against the same
// burst uncoloured: its treble (3-12 kHz) to bass (50-400 Hz) ratio and its
// level. Across several project seeds the ratios below moved by less than a
// factor of three and the levels by under 7 %.
TEST (ExciterColour, DarkensBelowZeroAndBrightensAboveAtAnEvenLevel)
{
    struct Case
    {
        float colour, columnDepth;
        double tiltLow, tiltHigh;
        bool evenLevel;
    };
    const Case cases[] = {
        { -1.0f, 0.0f, 0.0, 0.01, false },  // a dull thud
        { -0.5f, 0.0f, 0.0, 0.1, true },
        { -0.25f, 0.0f, 0.15, 0.6, true },
        { 0.5f, 0.0f, 1.5, 10.0, true },
        { 1.0f, 0.0f, 50.0, 1e6, true },    // a thin scratch
        { 0.0f, 1.0f, 50.0, 1e6, true },    // the column at full depth
        { 0.5f, -1.0f, 0.0, 0.1, true },    // the column pulls the knob down
        { -1.0f, 1.0f, 0.85, 1.05, true },  // and cancels it
        { 1.0f, 1.0f, 50.0, 1e6, true },    // never past the brightest
    };
    for (const auto& c : cases)
    {
        const auto play = [&] (bool coloured)
        {
            ExciterRig rig (fs);
            rig.set ("burstLength", 25.0f);
            if (coloured)
            {
                rig.set ("burstColour", c.colour);
                if (c.columnDepth != 0.0f)
                    rig.pin ("macro1", "burstcolour", c.columnDepth);
            }
            return rig.play (0.03, { { 0.0, ProcessorRig::on (lowNote) } });
        };
        const auto measured = against (play (true), play (false));
        EXPECT_GE (measured.tilt, c.tiltLow) << "colour " << c.colour << ", column " << c.columnDepth;
        EXPECT_LE (measured.tilt, c.tiltHigh) << "colour " << c.colour << ", column " << c.columnDepth;
        if (c.evenLevel)
        {
            EXPECT_NEAR (measured.level, 1.0, 0.15) << "colour " << c.colour << ", column " << c.columnDepth;
        }
    }
}

// A soft note plucks a darker burst, by as much as Velocity Brightness asks,
// at about the same level (the velocity's own level comes from its route
// into Exciter Level, the same in both renders). Each case is measured
// against the same note at the same velocity with Velocity Brightness at 0.
TEST (ExciterColour, SoftNotesPluckDarkerByTheVelocityBrightness)
{
    struct Case
    {
        int velocity;
        float velocityBrightness;
        double tiltLow, tiltHigh;
    };
    const Case cases[] = {
        { 127, 1.0f, 1.0, 1.0 },   // full velocity: untouched
        { 100, 1.0f, 0.2, 0.7 },
        { 64, 0.5f, 0.15, 0.6 },
        { 64, 1.0f, 0.0, 0.1 },
        { 1, 1.0f, 0.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        const auto play = [&] (float velocityBrightness)
        {
            ExciterRig rig (fs);
            rig.set ("burstLength", 25.0f);
            rig.set ("velocityBrightness", velocityBrightness);
            return rig.play (0.03, { { 0.0, ProcessorRig::on (lowNote, c.velocity) } });
        };
        const auto measured = against (play (c.velocityBrightness), play (0.0f));
        const std::string what = "velocity " + std::to_string (c.velocity) + ", brightness " + std::to_string (c.velocityBrightness);
        EXPECT_GE (measured.tilt, c.tiltLow - 1e-9) << what;
        EXPECT_LE (measured.tilt, c.tiltHigh + 1e-9) << what;
        if (c.velocity > 1)
        {
            EXPECT_NEAR (measured.level, 1.0, 0.15) << what;
        }
    }
}

} // namespace exciter_colour_test

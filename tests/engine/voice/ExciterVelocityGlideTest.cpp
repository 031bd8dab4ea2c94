#include <gtest/gtest.h>

#include "engine/voice/ExciterRig.h"

namespace exciter_velocity_glide_test
{

using namespace testsupport;

// A key struck again while its string still rings re-plucks that string, and
// the note's velocity moves to the new one over 10 ms rather than jumping, so
// whatever velocity drives does not click; a fresh string takes its velocity
// at once. The Velocity row is read through Ext In to Filters: with the
// string silent (Exciter Level 0) the output is the input scaled by it.
TEST (ExciterVelocityGlide, ARePluckGlidesToItsVelocityInTenMilliseconds)
{
    struct Case
    {
        double sampleRate;
        int first, second; // velocities of the strike and the re-strike
    };
    const Case cases[] = {
        { 48000.0, 127, 64 },
        { 48000.0, 40, 120 },
        { 96000.0, 127, 64 }, // 10 ms at any rate
        { 44100.0, 90, 30 },
        { 48000.0, 100, 100 }, // nothing to glide
    };
    const int note = 57;
    const double restrike = 0.1;
    for (const auto& c : cases)
    {
        const std::string what = std::to_string (c.first) + " to " + std::to_string (c.second) + " at "
                               + std::to_string ((int) c.sampleRate) + " Hz";
        ExciterRig rig (c.sampleRate);
        rig.set ("exciterLevel", 0.0f);
        ASSERT_TRUE (rig.pin ("vel", "extfilter", 1.0f));
        rig.feedAlternating (0.25f);
        const auto out = rig.play (0.2, { { 0.0, ProcessorRig::on (note, c.first) }, { restrike, ProcessorRig::on (note, c.second) } });

        // The level of the input at velocity 1, from the first stretch.
        const double v1 = c.first / 127.0, v2 = c.second / 127.0;
        const double unit = std::abs (out[100]) / v1;
        const auto velocity = [&] (int i) { return std::abs (out[(size_t) i]) / unit; };

        EXPECT_NEAR (velocity (0), v1, 1e-3) << what << ": a fresh string takes its velocity at once";
        const int at = (int) std::lround (restrike * c.sampleRate);
        const int length = (int) std::lround (0.01 * c.sampleRate);
        EXPECT_NEAR (velocity (at - 1), v1, 1e-3) << what;
        EXPECT_NEAR (velocity (at + length + 1), v2, 1e-3) << what;
        EXPECT_NEAR (velocity (at + (int) std::lround (0.02 * c.sampleRate)), v2, 1e-3) << what;
        // A straight line from one to the other: halfway at 5 ms, and no step
        // larger than two samples' worth of the line.
        const double slope = (v2 - v1) / length;
        EXPECT_NEAR (velocity (at + length / 2), 0.5 * (v1 + v2), 2.0 * std::abs (slope) + 1e-3) << what;
        for (int i = at - 1; i < at + length + 1; ++i)
            EXPECT_LE (std::abs (velocity (i + 1) - velocity (i)), 2.0 * std::abs (slope) + 1e-4) << what << ", sample " << i;
    }
}

} // namespace exciter_velocity_glide_test

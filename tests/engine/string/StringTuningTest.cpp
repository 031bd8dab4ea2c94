#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/AudioMeasure.h"

namespace string_tuning_test
{

using namespace testsupport;

// The damping low-pass delays the loop by a phase that grows as the string
// darkens (several samples near the bottom of the keyboard); the loop design
// takes it out of the delay line. A string out of tune only at some
// brightnesses goes unheard at brightness 1, where the damping pole is 0.
// A quarter of a cent below full brightness; at full brightness half a
// cent, as the undamped partials leak into the measurement of a short
// render (about a quarter of a cent at 110 Hz, varying with the burst).
TEST (StringTuning, RingsInTuneAtEveryBrightness)
{
    const double fs = 48000.0;
    for (const int note : { 45, 69, 96 })
    {
        for (const float brightness : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            ProcessorRig rig (fs);
            ASSERT_TRUE (rig.set ("brightness", brightness));
            ASSERT_TRUE (rig.set ("velocityBrightness", 0.0f));
            ASSERT_TRUE (rig.set ("decay", 10.0f));
            const double f = noteHz (note);
            const int start = (int) (0.05 * fs);
            const int window = std::max (1024, (int) std::lround (16.0 * fs / f));
            const auto out = rig.render ((start + window) / fs + 0.2, { { 0.0, ProcessorRig::on (note) } });
            EXPECT_LT (std::abs (cents (measureFrequency (out, fs, f, start), f)), brightness < 1.0f ? 0.25 : 0.5)
                << "note " << note << " brightness " << brightness;
        }
    }
}

} // namespace string_tuning_test

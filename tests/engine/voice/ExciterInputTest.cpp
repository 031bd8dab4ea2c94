#include <gtest/gtest.h>

#include "engine/voice/ExciterRig.h"

namespace exciter_input_test
{

using namespace testsupport;

namespace
{
constexpr int note = 57;
const double f0 = noteHz (note);

struct Playing
{
    bool continuous;
    float decay;
    double inputFrom; // seconds after the key goes down
};

/** The key held for a second, then released; a sine at the note's pitch
    into Ext In from inputFrom on, and no noise (Blend 1). */
std::vector<float> playInput (const Playing& p, double sampleRate = 48000.0)
{
    ExciterRig rig (sampleRate);
    rig.set ("blend", 1.0f);
    rig.set ("extMode", p.continuous ? 1.0f : 0.0f);
    rig.set ("decay", p.decay);
    rig.set ("release", 0.3f);
    const double w = 2.0 * M_PI * f0 / sampleRate;
    const int from = (int) std::lround (p.inputFrom * sampleRate);
    rig.input = [w, from] (juce::AudioBuffer<float>& buffer, int start)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, start + i < from ? 0.0f : 0.1f * (float) std::sin (w * (start + i)));
    };
    return rig.play (1.6, { { 0.0, ProcessorRig::on (note) }, { 1.0, ProcessorRig::off (note) } });
}

double fundamentalAt (const std::vector<float>& x, double seconds) { return partialLevel (x, 48000.0, f0, 1, seconds); }
} // namespace

// Continuous external excitation feeds the input into the string for as long
// as the key is held: the string sings steadily at a level that does not
// depend on its decay (the feed is scaled by what the loop loses per
// period), a held voice waits for input that starts late, and the release
// lets it end. Gated excitation passes only the burst's few milliseconds, so
// the string rings once and dies away, and input arriving later is not heard.
TEST (ExciterInput, ContinuousInputSingsWhileHeldAndGatedInputOnlyPlucks)
{
    // A short decay settles within a tenth of a second.
    const auto steady = fundamentalAt (playInput ({ true, 0.2f, 0.0 }), 0.8);
    ASSERT_GT (steady, 1e-3);

    struct Case
    {
        Playing playing;
        double heldLow, heldHigh; // the fundamental at 0.8 s against the steady level
    };
    const Case cases[] = {
        { { true, 1.0f, 0.0 }, 0.95, 1.05 },  // five times the decay, as loud
        { { true, 0.2f, 0.5 }, 0.95, 1.05 },  // the held voice waited for its input
        { { false, 0.2f, 0.0 }, 0.0, 1e-4 },  // plucked once: dead long before
        { { false, 1.0f, 0.5 }, 0.0, 1e-4 },  // input after the burst is not heard
    };
    for (const auto& c : cases)
    {
        const std::string what = std::string (c.playing.continuous ? "continuous" : "gated") + ", decay "
                               + std::to_string (c.playing.decay) + ", input from " + std::to_string (c.playing.inputFrom);
        const auto out = playInput (c.playing);
        const double held = fundamentalAt (out, 0.8) / steady;
        EXPECT_GE (held, c.heldLow) << what;
        EXPECT_LE (held, c.heldHigh) << what;
        // Released at 1 s with a 0.3 s release: silent 0.5 s later.
        EXPECT_LT (peakOf (out, (int) (1.5 * 48000), (int) out.size()), 1e-4 * steady) << what;
    }
}

// Continuous input fades in over 20 ms as the key goes down, so a loud input
// does not click in. A low note shows it before the string's loop returns
// anything (its period is 30 ms): the output is the input times the gate.
TEST (ExciterInput, ContinuousInputFadesInOverTwentyMilliseconds)
{
    for (const double sampleRate : { 48000.0, 96000.0 })
    {
        ExciterRig rig (sampleRate);
        rig.set ("blend", 1.0f);
        rig.set ("extMode", 1.0f);
        rig.feedAlternating (0.25f);
        const auto out = rig.play (0.03, { { 0.0, ProcessorRig::on (24) } });
        const auto at = [&] (double ms) { return std::abs (out[(size_t) std::lround (ms * 0.001 * sampleRate)]); };
        const double full = at (25.0);
        ASSERT_GT (full, 0.0);
        EXPECT_NEAR (at (5.0) / full, 0.25, 0.01) << sampleRate;
        EXPECT_NEAR (at (10.0) / full, 0.5, 0.01) << sampleRate;
        EXPECT_NEAR (at (15.0) / full, 0.75, 0.01) << sampleRate;
        EXPECT_NEAR (at (21.0) / full, 1.0, 0.01) << sampleRate;
    }
}

} // namespace exciter_input_test

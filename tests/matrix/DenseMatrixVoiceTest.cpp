#include <gtest/gtest.h>

#include "engine/voice/VoiceRig.h"

namespace dense_matrix_voice_test
{

namespace
{
using Filter = qv::filters::Parameters;

/** Voices under a matrix with every cell that may hold a pin routed, the
    global rows moving: a voice refreshes its per-sample destinations every
    sample and the rest only when it designs its loop and envelopes. That
    must sound exactly as refreshing everything every sample does. */
std::vector<float> renderDense (bool perSampleFirst)
{
    testsupport::VoiceRig rig { 48000.0, 64, 3 };
    rig.useFilters();
    rig.setFilter (Filter::f1type, 1.0f);
    rig.setFilter (Filter::f1cutoff, 2000.0f);
    rig.setFilter (Filter::f2type, 3.0f);
    rig.setFilter (Filter::f2cutoff, 5000.0f);
    rig.set ("morph", 0.3f);

    qv::matrix::PinState pins { *rig.layout };
    juce::Random random { 77 };
    for (int s = 0; s < rig.layout->numSources(); ++s)
        for (int d = 0; d < rig.layout->numDestinations(); ++d)
        {
            pins.setPin (false, s, d, random.nextFloat() * 0.06f - 0.03f);
            pins.setPin (true, s, d, random.nextFloat() * 0.06f - 0.03f);
        }
    rig.routes.prepare (*rig.layout);
    if (perSampleFirst)
        rig.routes.setLeadingDestinations (StringVoice::perSampleDestinations());
    rig.routes.rebuild (pins);
    EXPECT_TRUE (rig.routes.lanes().inUse);

    for (int c = 0; c < globalchannel::count; ++c)
        if (c != globalchannel::oddHarmonicGain && c != globalchannel::evenHarmonicGain)
        {
            auto* x = rig.globals.getWritePointer (c);
            for (int i = 0; i < rig.blockSize; ++i)
                x[i] = 0.5f + 0.4f * std::sin (0.05f * (float) (i + 7 * c));
        }

    rig.start (48, 0.9f, 0);
    rig.start (55, 0.6f, 1);
    rig.start (64, 0.8f, 2);
    auto out = rig.renderLeft (4000);
    rig.voice (1).markDirty(); // a parameter moved: a design between control ticks
    rig.set ("brightness", 0.8f);
    rig.voice (2).release();
    const auto more = rig.renderLeft (4000);
    out.insert (out.end(), more.begin(), more.end());
    return out;
}

TEST (DenseMatrixVoice, RefreshingOnlyPerSampleDestinationsBetweenTicksSoundsBitIdentical)
{
    const auto everyDestination = renderDense (false);
    const auto perSampleFirst = renderDense (true);
    ASSERT_EQ (everyDestination.size(), perSampleFirst.size());
    double energy = 0.0;
    size_t firstDifference = everyDestination.size();
    for (size_t i = 0; i < everyDestination.size(); ++i)
    {
        energy += (double) everyDestination[i] * everyDestination[i];
        if (firstDifference == everyDestination.size()
            && std::memcmp (&everyDestination[i], &perSampleFirst[i], sizeof (float)) != 0)
            firstDifference = i;
    }
    EXPECT_GT (energy, 1.0e-3); // the voices do sound
    EXPECT_EQ (firstDifference, everyDestination.size()) << "first differing sample " << firstDifference;
}
} // namespace

} // namespace dense_matrix_voice_test

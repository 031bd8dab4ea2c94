/*
 * Checks that each effect unit, run with its own parameter set where every value but the harmonic
 * tremolo's split is zero, returns an impulse unchanged and delayed only by its reported latency.
 * measuredDelay sends one impulse block and reports where it reappears. The harmonic tremolo and
 * flanger must delay by the splitter size or a 2.5 ms look-ahead outside LIVE and by nothing in
 * LIVE, while the other units pass at once.
 */
#include "fx/units/Chorus.h"
#include "fx/units/Delay.h"
#include "fx/units/Flanger.h"
#include "fx/units/HarmonicTremolo.h"
#include "fx/units/Reverb.h"
#include "fx/units/Tremolo.h"

#include <gtest/gtest.h>

#include <vector>

namespace effect_unit_stand_in_test
{

using namespace qv::fx;

namespace
{
/** A parameter set of its own, every value at its slot. */
struct OwnParameters
{
    // Zero-initialised, so every parameter starts at 0.
    std::array<std::atomic<float>, 82> values {};
    Parameters set;

    OwnParameters()
    {
        int i = 0;
        // Slots are handed out in forEach order, so slot i backs parameter i and
        // values[param::htSplit] reaches that parameter.
        set.forEach ([&] (Parameters::Pointer& p) { p = &values[(size_t) i++]; });
        values[param::htSplit] = 800.0f;
    }
};

template <typename Unit>
int measuredDelay (Unit& unit, int count)
{
    OwnParameters p;
    Context context;
    Modulation modulation;
    std::vector<float> left ((size_t) count, 0.0f), right ((size_t) count, 0.0f);
    // Opposite signs make a swapped or mixed channel fail the checks below.
    left[0] = 1.0f;
    right[0] = -1.0f;
    unit.process (left.data(), right.data(), count, context, p.set, modulation);
    // The first sample above half scale marks the arrival and must be the impulse at unity; -1
    // means it never arrived within count samples.
    for (int i = 0; i < count; ++i)
        if (std::abs (left[(size_t) i]) > 0.5f)
        {
            EXPECT_NEAR (left[(size_t) i], 1.0f, 1e-5f);
            EXPECT_NEAR (right[(size_t) i], -1.0f, 1e-5f);
            return i;
        }
    return -1;
}
} // namespace

TEST (EffectUnitStandIns, LookAheadUnitsDelayOutsideLiveAndPassInLive)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto preparation = Preparation::forRate (fs, 512);
        HarmonicTremolo ht;
        ht.prepare (preparation);
        EXPECT_EQ (ht.getLatencySamples(), preparation.splitterSize);
        EXPECT_EQ (measuredDelay (ht, 2048), preparation.splitterSize) << fs;
        ht.setLive (true);
        EXPECT_EQ (ht.getLatencySamples(), 0);
        EXPECT_EQ (measuredDelay (ht, 64), 0);

        Flanger fl;
        fl.prepare (preparation);
        // 0.0025 s rounded: 110.25 gives 110 at 44.1 kHz.
        EXPECT_EQ (fl.getLatencySamples(), (int) std::lround (0.0025 * fs));
        EXPECT_EQ (measuredDelay (fl, 1024), fl.getLatencySamples()) << fs;
        fl.setLive (true);
        EXPECT_EQ (measuredDelay (fl, 64), 0);
    }
}

TEST (EffectUnitStandIns, OtherUnitsPassTheSignal)
{
    const auto preparation = Preparation::forRate (48000.0, 512);
    Tremolo tr;
    Chorus ch;
    Delay dl;
    Reverb rv;
    tr.prepare (preparation);
    ch.prepare (preparation);
    dl.prepare (preparation);
    rv.prepare (preparation);
    EXPECT_EQ (measuredDelay (tr, 16), 0);
    EXPECT_EQ (measuredDelay (ch, 16), 0);
    EXPECT_EQ (measuredDelay (dl, 16), 0);
    EXPECT_EQ (measuredDelay (rv, 16), 0);
}

TEST (EffectUnitStandIns, SplitterSizeAndFlangerLookAheadPerRate)
{
    struct Case { double fs; int n; int l; };
    // lround rounds halves away from zero, so 88200 × 0.0025 = 220.5 gives 221.
    for (const auto& c : { Case { 44100, 256, 110 }, Case { 48000, 256, 120 }, Case { 88200, 512, 221 },
                           Case { 96000, 512, 240 }, Case { 192000, 1024, 480 } })
    {
        EXPECT_EQ (Preparation::splitterSizeFor (c.fs), c.n) << c.fs;
        EXPECT_EQ (Preparation::flangerLatencyFor (c.fs), c.l) << c.fs;
    }
}

} // namespace effect_unit_stand_in_test

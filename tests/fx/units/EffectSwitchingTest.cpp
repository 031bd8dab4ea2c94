#include <gtest/gtest.h>

#include "fx/units/Chorus.h"
#include "fx/units/Flanger.h"
#include "fx/units/HarmonicTremolo.h"
#include "fx/units/Tremolo.h"
#include "fx/EffectRig.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <vector>

namespace effect_switching_test
{

using namespace qv::fx;

namespace
{
constexpr double fs = 48000.0;

/** The harmonic tremolo switched to LIVE right after preparation. */
struct LiveHarmonicTremolo : HarmonicTremolo
{
    void prepare (const Preparation& p)
    {
        HarmonicTremolo::prepare (p);
        setLive (true);
    }
};

float largestStep (const std::vector<float>& x, int start, int end)
{
    float step = 0.0f;
    for (int i = std::max (start, 1); i < end; ++i)
        step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) (i - 1)]));
    return step;
}

/** Plays a sine through a unit at its default settings and switches it on,
    off and on again at odd samples inside blocks of 64. No step may exceed
    the largest step of the steady signal, on or off, by more than 1 %. */
template <typename Unit>
void expectSwitchingWithoutSteps (int onIndex, const char* name, std::function<void (testsupport::EffectRig&)> setup = {})
{
    testsupport::EffectRig rig (fs, 64);
    if (setup)
        setup (rig);
    Unit unit;
    unit.prepare (rig.preparation());
    const int second = 48000;
    // The last part starts 37 samples late, so the tone runs 37 samples longer.
    auto left = testsupport::sine (440.0, fs, 4 * second + 37), right = left;

    // Off for a second, on for a second, off, on; switching at sample 37 of a block.
    std::vector<float> outLeft, outRight;
    for (int part = 0; part < 4; ++part)
    {
        rig.set (onIndex, part % 2 == 1 ? 1.0f : 0.0f);
        std::vector<float> l (left.begin() + part * second + 37 * (part > 0), left.begin() + (part + 1) * second + 37),
            r = l;
        if (part == 3)
            l.resize (l.size() - 37), r.resize (r.size() - 37);
        rig.render (unit, l, r);
        outLeft.insert (outLeft.end(), l.begin(), l.end());
        outRight.insert (outRight.end(), r.begin(), r.end());
    }
    const int settle = 4800;
    const float steadyOff = largestStep (outLeft, settle, second);
    const float steadyOn = largestStep (outLeft, second + settle, 2 * second);
    const float bound = 1.01f * std::max (steadyOff, steadyOn);
    for (int edge = 1; edge < 4; ++edge)
    {
        const int at = edge * second + 37;
        EXPECT_LE (largestStep (outLeft, at - 64, at + settle), bound) << name << " switching at " << at;
        EXPECT_LE (largestStep (outRight, at - 64, at + settle), bound) << name << " switching at " << at;
    }
}

/** Plays noise with the unit on, switches it off, plays silence for a second
    and switches it on again with silence in: nothing of the noise may come back. */
template <typename Unit>
void expectNoOldAudioAfterSwitchingOn (int onIndex, const char* name, std::function<void (testsupport::EffectRig&)> setup = {})
{
    testsupport::EffectRig rig (fs, 64);
    if (setup)
        setup (rig);
    Unit unit;
    unit.prepare (rig.preparation());
    rig.set (onIndex, 1.0f);
    auto l = testsupport::noiseBurst (24000), r = l;
    rig.render (unit, l, r);
    rig.set (onIndex, 0.0f);
    std::vector<float> silenceL (48000, 0.0f), silenceR (48000, 0.0f);
    rig.render (unit, silenceL, silenceR);
    rig.set (onIndex, 1.0f);
    std::fill (silenceL.begin(), silenceL.end(), 0.0f);
    std::fill (silenceR.begin(), silenceR.end(), 0.0f);
    rig.render (unit, silenceL, silenceR);
    EXPECT_EQ (testsupport::peakOf (silenceL, 0, 48000), 0.0f) << name;
    EXPECT_EQ (testsupport::peakOf (silenceR, 0, 48000), 0.0f) << name;
}
} // namespace

TEST (EffectSwitching, SwitchingOnAndOffWhileASinePlaysNeverSteps)
{
    expectSwitchingWithoutSteps<Tremolo> (param::trOn, "tremolo");
    expectSwitchingWithoutSteps<Flanger> (param::flOn, "flanger");
    expectSwitchingWithoutSteps<Chorus> (param::chOn, "chorus");
    // The harmonic tremolo's phases wait at 0 here (nothing feeds it), where
    // Crossover dips both halves by half the depth.
    for (int mode : { 1, 2 })
        expectSwitchingWithoutSteps<HarmonicTremolo> (param::htOn, "harmonic tremolo",
                                                      [mode] (auto& rig) { rig.set (param::htMode, (float) mode); });
    for (bool live : { false, true })
        expectSwitchingWithoutSteps<LiveHarmonicTremolo> (param::htOn, live ? "harmonic tremolo in LIVE" : "",
                                                          [] (auto& rig) { rig.set (param::htMode, 1.0f); });
}

TEST (EffectSwitching, SwitchingOnReplaysNothingOld)
{
    expectNoOldAudioAfterSwitchingOn<Tremolo> (param::trOn, "tremolo");
    expectNoOldAudioAfterSwitchingOn<Flanger> (param::flOn, "flanger");
    expectNoOldAudioAfterSwitchingOn<Chorus> (param::chOn, "chorus");
    expectNoOldAudioAfterSwitchingOn<HarmonicTremolo> (param::htOn, "harmonic tremolo",
                                                       [] (auto& rig) { rig.set (param::htMode, 2.0f); });
}

TEST (EffectSwitching, UnitsAllocateNothingWhileProcessing)
{
    testsupport::EffectRig rig (fs, 64);
    Tremolo tremolo;
    Flanger flanger;
    Chorus chorus;
    HarmonicTremolo ht;
    chorus.prepare (rig.preparation());
    ht.prepare (rig.preparation());
    tremolo.prepare (rig.preparation());
    flanger.prepare (rig.preparation());
    rig.set (param::trOn, 1.0f);
    rig.set (param::trShape, 1.0f);
    rig.set (param::flOn, 1.0f);
    rig.set (param::flKeyTrack, 0.5f);
    rig.set (param::chOn, 1.0f);
    rig.set (param::htOn, 1.0f);
    rig.set (param::htKeyTrack, 1.0f);
    rig.context.newestNote = 220.0f;
    for (auto& m : rig.modulation.values)
        m = 0.3f;
    auto left = testsupport::noiseBurst (4800), right = left;
    testsupport::AllocationCounter counter;
    for (int mode = 0; mode < 4; ++mode)
    {
        rig.set (param::flMode, (float) mode);
        rig.render (tremolo, left, right);
        rig.render (flanger, left, right);
        rig.set (param::chMode, (float) (mode % 3));
        rig.set (param::chVoices, (float) mode);
        rig.render (chorus, left, right);
        rig.set (param::htMode, (float) (mode % 3));
        ht.feed (rig.parameters, 64, ModulationRing { &rig.modulation, 0 }, rig.context);
        rig.render (ht, left, right);
    }
    flanger.setLive (true);
    rig.render (flanger, left, right);
    ht.setLive (true);
    for (int mode = 0; mode < 3; ++mode)
    {
        rig.set (param::htMode, (float) mode);
        rig.render (ht, left, right);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace effect_switching_test

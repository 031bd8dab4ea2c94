#include <gtest/gtest.h>

#include "fx/EffectMeasure.h"
#include "fx/TimeEffectRig.h"

#include <cstdio>
#include <functional>

namespace changes_while_playing_test
{

/*  Changes a player makes while sound plays (a mode, a delay time, a tempo
    under sync, the order of the effects) go through a fade or a crossfade:
    the output never steps further than the sound's own steepest step. */

namespace
{
using namespace testsupport::fx;
namespace param = qv::fx::param;

struct ChangeCase
{
    const char* name;
    std::function<void (ChainRig&)> setUp, change;
};

/** A 441.3 Hz sine (0.95 cycles into a period at the change, so a jump
    of the signal shows) through the whole chain, changed after 1.5 s. Returns the
    largest step in the 1.5 s after the change against the largest step of
    the steady sound (the second before the change, or the last half second
    after it: the new setting may let more through). */
double stepRatio (const ChangeCase& c, double fs = 48000.0)
{
    ChainRig rig (fs);
    c.setUp (rig);
    const int changeAt = (int) (1.5 * fs), total = (int) (4.5 * fs);
    const auto tone = sine (fs, 441.3, total, 0.25f);
    std::vector<float> before (tone.begin(), tone.begin() + changeAt), after (tone.begin() + changeAt, tone.end());
    auto out = rig.renderLeft (before);
    c.change (rig);
    const auto rest = rig.renderLeft (after);
    out.insert (out.end(), rest.begin(), rest.end());

    const double steady = std::max (largestStep (out, (int) (0.5 * fs), changeAt),
                                    largestStep (out, total - (int) (0.5 * fs), total));
    return largestStep (out, changeAt, changeAt + (int) (1.5 * fs)) / steady;
}
} // namespace

TEST (ChangesWhilePlaying, ModeTimeTempoAndOrderChangesNeverStep)
{
    const auto delayAt = [] (float milliseconds)
    {
        return [=] (ChainRig& rig)
        {
            rig.set (param::dlOn, 1.0f);
            rig.set (param::dlSync, 0.0f);
            rig.set (param::dlTimeL, milliseconds);
            rig.set (param::dlTimeR, milliseconds);
            rig.set (param::dlMix, 1.0f);
        };
    };
    const ChangeCase cases[] = {
        { "harmonic tremolo Crossover -> Scan",
          [] (ChainRig& rig)
          {
              rig.set (param::htOn, 1.0f);
              rig.set (param::htMode, 1.0f);
              rig.set (param::htDepth, 1.0f);
          },
          [] (ChainRig& rig) { rig.set (param::htMode, 2.0f); } },
        { "harmonic tremolo Crossover -> Scan in LIVE",
          [] (ChainRig& rig)
          {
              rig.chain->setLive (true);
              rig.set (param::htOn, 1.0f);
              rig.set (param::htMode, 1.0f);
              rig.set (param::htDepth, 1.0f);
          },
          [] (ChainRig& rig) { rig.set (param::htMode, 2.0f); } },
        { "flanger Classic -> Through-zero",
          [] (ChainRig& rig) { rig.set (param::flOn, 1.0f); },
          [] (ChainRig& rig) { rig.set (param::flMode, 1.0f); } },
        { "flanger Through-zero -> Barberpole Up",
          [] (ChainRig& rig)
          {
              rig.set (param::flOn, 1.0f);
              rig.set (param::flMode, 1.0f);
          },
          [] (ChainRig& rig) { rig.set (param::flMode, 2.0f); } },
        { "delay time 375 -> 380 ms", delayAt (375.0f),
          [] (ChainRig& rig)
          {
              rig.set (param::dlTimeL, 380.0f);
              rig.set (param::dlTimeR, 380.0f);
          } },
        { "synced delay, tempo 120 -> 123 BPM",
          [] (ChainRig& rig)
          {
              rig.set (param::dlOn, 1.0f);
              rig.set (param::dlSync, 1.0f);
              rig.set (param::dlMix, 1.0f);
          },
          [] (ChainRig& rig) { rig.context.tempo = 123.0; } },
        { "delay moved ahead of the harmonic tremolo",
          [&] (ChainRig& rig)
          {
              delayAt (375.0f) (rig);
              rig.set (param::htOn, 1.0f);
              rig.set (param::htMode, 1.0f);
          },
          [] (ChainRig& rig) { ASSERT_TRUE (rig.chain->orderFromString ("dl,ht,tr,ch,fl,rv")); } },
    };
    for (const auto& c : cases)
    {
        const double ratio = stepRatio (c);
        std::printf ("%s: largest step x%.2f the steady step\n", c.name, ratio);
        EXPECT_LT (ratio, 1.3) << c.name;
    }
}

} // namespace changes_while_playing_test

#include "EffectBenchRig.h"
#include "UnitLoad.h"

#include "fx/units/Chorus.h"
#include "fx/units/Flanger.h"
#include "fx/units/HarmonicTremolo.h"
#include "fx/units/Tremolo.h"

/*  The harmonic tremolo, tremolo, chorus and flanger, each alone (as units,
    at their defaults switched on, plus the modes that cost more) and all
    four together in the chain (delay and reverb off), beside the "23 voices,
    default patch" processor measured in the same iterations: every figure is
    nanoseconds per stereo sample at 48 kHz in 64-sample blocks, and each
    *_ratio is against the 23 voices. Goals: the four together at most 0.15 with the harmonic tremolo in
    Crossover, at most 0.2 in Scan. */
namespace
{
namespace param = qv::fx::param;
using namespace effectbench;

void modulationEffects (benchmark::State& state)
{
    using namespace qv::fx;

    timeBesideVoices (state, {
        // The four on, delay and reverb off.
        rowOf<ChainLoad> ("chain_four_on", { { param::htOn, 1.0f }, { param::htMode, 1.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f }, { param::flOn, 1.0f } }, 1u),
        rowOf<ChainLoad> ("chain_four_on_scan", { { param::htOn, 1.0f }, { param::htMode, 2.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f }, { param::flOn, 1.0f } }, 1u),
        rowOf<ChainLoad> ("chain_all_off", {}, 1u),
        rowOf<UnitLoad<HarmonicTremolo>> ("harmonic_tremolo_crossover", { { param::htOn, 1.0f }, { param::htMode, 1.0f } }),
        rowOf<UnitLoad<HarmonicTremolo>> ("harmonic_tremolo_scan", { { param::htOn, 1.0f }, { param::htMode, 2.0f } }),
        rowOf<UnitLoad<Tremolo>> ("tremolo_default", { { param::trOn, 1.0f } }),
        rowOf<UnitLoad<Tremolo>> ("tremolo_steps", { { param::trOn, 1.0f }, { param::trShape, 1.0f } }),
        rowOf<UnitLoad<Chorus>> ("chorus_default_cents_4", { { param::chOn, 1.0f } }),
        rowOf<UnitLoad<Chorus>> ("chorus_hz_8", { { param::chOn, 1.0f }, { param::chMode, 1.0f }, { param::chVoices, 3.0f } }),
        rowOf<UnitLoad<Flanger>> ("flanger_default", { { param::flOn, 1.0f } }),
        rowOf<UnitLoad<Flanger>> ("flanger_barberpole", { { param::flOn, 1.0f }, { param::flMode, 2.0f } }),
    });
}
} // namespace

BENCHMARK (modulationEffects)
    ->Name ("harmonic tremolo, tremolo, chorus, flanger beside 23 voices, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

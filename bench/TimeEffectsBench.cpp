#include "EffectBenchRig.h"
#include "UnitLoad.h"

#include "fx/units/Delay.h"
#include "fx/units/Reverb.h"

/*  The delay and the reverb, alone and in the whole chain, beside the
    "23 voices, default patch" processor measured in the same iterations:
    every figure is nanoseconds per stereo sample at 48 kHz in 64-sample
    blocks, and each *_ratio is against the 23 voices (the goal for the
    whole chain with all six effects on is at most 0.5). The split rows
    show where the time goes: the prism's STFT, the lines, the shifters. */
namespace
{
using namespace effectbench;

void timeEffects (benchmark::State& state)
{
    namespace param = qv::fx::param;
    using qv::fx::Delay;
    using qv::fx::Reverb;

    timeBesideVoices (state, {
        // All six effects on at their defaults.
        rowOf<ChainLoad> ("chain_all_on", { { param::htOn, 1.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f }, { param::flOn, 1.0f }, { param::dlOn, 1.0f }, { param::rvOn, 1.0f } }, 7u),
        rowOf<UnitLoad<Delay>> ("delay_default", { { param::dlOn, 1.0f } }),
        rowOf<UnitLoad<Delay>> ("delay_prism_pitch", { { param::dlOn, 1.0f }, { param::dlPrism, 0.6f }, { param::dlTransform, 1.0f } }),
        rowOf<UnitLoad<Delay>> ("delay_prism_shift", { { param::dlOn, 1.0f }, { param::dlPrism, 0.6f }, { param::dlTransform, 2.0f } }),
        rowOf<UnitLoad<Reverb>> ("reverb_default", { { param::rvOn, 1.0f } }),
        rowOf<UnitLoad<Reverb>> ("reverb_shimmer", { { param::rvOn, 1.0f }, { param::rvShimmer, 0.5f } }),
        rowOf<UnitLoad<Reverb>> ("reverb_shimmer_tune", { { param::rvOn, 1.0f }, { param::rvShimmer, 0.5f }, { param::rvTune, 1.0f } }),
        rowOf<UnitLoad<Reverb>> ("reverb_tune_size_modulated_per_sample", { { param::rvOn, 1.0f }, { param::rvTune, 1.0f } }, true),
    });
}
} // namespace

BENCHMARK (timeEffects)
    ->Name ("delay, reverb and the whole chain beside 23 voices, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

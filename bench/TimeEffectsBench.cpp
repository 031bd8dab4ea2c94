#include "EffectBenchRig.h"

#include "fx/units/Delay.h"
#include "fx/units/Reverb.h"

#include <array>
#include <cmath>

/*  The delay and the reverb, alone and in the whole chain, beside the
    "23 voices, default patch" processor measured in the same iterations:
    every figure is nanoseconds per stereo sample at 48 kHz in 64-sample
    blocks, and each *_ratio is against the 23 voices (the goal for the
    whole chain with all six effects on is at most 0.5). The split rows
    show where the time goes: the prism's STFT, the lines, the shifters. */
namespace
{
using namespace effectbench;

/** One unit over a steady noise input, block by block. */
template <typename Unit>
struct UnitLoad
{
    EffectParameters parameters;
    Unit unit;
    qv::fx::Context context;
    qv::fx::Modulation modulation;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    std::array<float, 16> notes { 110.0f, 164.8f, 220.0f, 277.2f, 329.6f, 440.0f };
    Noise noise;

    UnitLoad()
    {
        unit.prepare (qv::fx::Preparation::forRate (sampleRate, blockSize));
        context.sampleRate = sampleRate;
        std::copy (notes.begin(), notes.end(), context.heldNotes.begin());
        context.heldNoteCount = 6;
    }

    void renderBlock()
    {
        noise.fill (left, right);
        if (runsOfOne)
        {
            // A modulation source that moves every sample cuts the chain's runs to single samples.
            for (int i = 0; i < blockSize; ++i)
            {
                modulation.values[(size_t) qv::fx::mod::rvSize] = 0.2f * (float) std::sin (0.0001 * (double) (context.chainTime + i));
                unit.process (left.data() + i, right.data() + i, 1, context, parameters.set, modulation);
            }
        }
        else
            unit.process (left.data(), right.data(), blockSize, context, parameters.set, modulation);
        context.chainTime += blockSize;
    }

    bool runsOfOne = false;
};

void timeEffects (benchmark::State& state)
{
    namespace param = qv::fx::param;

    VoicesLoad voices;
    // All six effects on at their defaults.
    ChainLoad chain ({ { param::htOn, 1.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f },
                       { param::flOn, 1.0f }, { param::dlOn, 1.0f }, { param::rvOn, 1.0f } },
                     7u);

    auto delayPlain = std::make_shared<UnitLoad<qv::fx::Delay>>();
    (*delayPlain).parameters (param::dlOn, 1.0f);
    auto delayPrismPitch = std::make_shared<UnitLoad<qv::fx::Delay>>();
    delayPrismPitch->parameters (param::dlOn, 1.0f);
    delayPrismPitch->parameters (param::dlPrism, 0.6f);
    delayPrismPitch->parameters (param::dlTransform, 1.0f);
    auto delayPrismShift = std::make_shared<UnitLoad<qv::fx::Delay>>();
    delayPrismShift->parameters (param::dlOn, 1.0f);
    delayPrismShift->parameters (param::dlPrism, 0.6f);
    delayPrismShift->parameters (param::dlTransform, 2.0f);
    auto reverbPlain = std::make_shared<UnitLoad<qv::fx::Reverb>>();
    reverbPlain->parameters (param::rvOn, 1.0f);
    auto reverbShimmer = std::make_shared<UnitLoad<qv::fx::Reverb>>();
    reverbShimmer->parameters (param::rvOn, 1.0f);
    reverbShimmer->parameters (param::rvShimmer, 0.5f);
    auto reverbShimmerTune = std::make_shared<UnitLoad<qv::fx::Reverb>>();
    reverbShimmerTune->parameters (param::rvOn, 1.0f);
    reverbShimmerTune->parameters (param::rvShimmer, 0.5f);
    reverbShimmerTune->parameters (param::rvTune, 1.0f);

    auto reverbModulated = std::make_shared<UnitLoad<qv::fx::Reverb>>();
    reverbModulated->parameters (param::rvOn, 1.0f);
    reverbModulated->parameters (param::rvTune, 1.0f);
    reverbModulated->runsOfOne = true;

    std::vector<Row> rows {
        { "voices23", [&] { voices.renderBlock(); } },
        { "chain_all_on", [&] { chain.renderBlock(); } },
        { "delay_default", [=] { delayPlain->renderBlock(); } },
        { "delay_prism_pitch", [=] { delayPrismPitch->renderBlock(); } },
        { "delay_prism_shift", [=] { delayPrismShift->renderBlock(); } },
        { "reverb_default", [=] { reverbPlain->renderBlock(); } },
        { "reverb_shimmer", [=] { reverbShimmer->renderBlock(); } },
        { "reverb_shimmer_tune", [=] { reverbShimmerTune->renderBlock(); } },
        { "reverb_tune_size_modulated_per_sample", [=] { reverbModulated->renderBlock(); } },
    };

    timeRows (state, rows);
}
} // namespace

BENCHMARK (timeEffects)
    ->Name ("delay, reverb and the whole chain beside 23 voices, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

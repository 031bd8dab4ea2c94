#include <benchmark/benchmark.h>

#include "engine/OrvoProcessor.h"
#include "fx/Chain.h"
#include "fx/units/Delay.h"
#include "fx/units/Reverb.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "params/SmallParameterTree.h"

#include <chrono>
#include <functional>
#include <memory>

/*  The delay and the reverb, alone and in the whole chain, beside the
    "23 voices, default patch" processor measured in the same iterations:
    every figure is nanoseconds per stereo sample at 48 kHz in 64-sample
    blocks, and each *_ratio is against the 23 voices (the goal for the
    whole chain with all six effects on is at most 0.5). The split rows
    show where the time goes: the prism's STFT, the lines, the shifters. */
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int blocksPerIteration = 375; // half a second

/** The effect parameters in a tree of their own, at their defaults. */
struct EffectParameters
{
    qv::params::Builder builder;
    std::unique_ptr<SmallParameterTree> tree;
    qv::fx::Parameters set;

    EffectParameters()
    {
        qv::fx::addParameters (builder);
        tree = std::make_unique<SmallParameterTree> (builder);
        set.attach (tree->tree);
    }

    void operator() (int index, float value) { set.pointer (index)->store (value); }
};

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
    std::uint32_t seed = 1;

    UnitLoad()
    {
        unit.prepare (qv::fx::Preparation::forRate (sampleRate, blockSize));
        context.sampleRate = sampleRate;
        std::copy (notes.begin(), notes.end(), context.heldNotes.begin());
        context.heldNoteCount = 6;
    }

    void renderBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[(size_t) i] = right[(size_t) i] = (float) ((std::int32_t) seed * (0.1 / 2147483648.0));
        }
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

/** The whole chain with all six effects on at their defaults. */
struct ChainLoad
{
    EffectParameters parameters;
    std::unique_ptr<qv::fx::Chain> chain = std::make_unique<qv::fx::Chain>();
    qv::fx::Context context;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    std::uint32_t seed = 7;

    ChainLoad()
    {
        namespace param = qv::fx::param;
        for (const int on : { param::htOn, param::trOn, param::chOn, param::flOn, param::dlOn, param::rvOn })
            parameters (on, 1.0f);
        chain->prepare (sampleRate, blockSize);
        context.sampleRate = sampleRate;
    }

    void renderBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[(size_t) i] = right[(size_t) i] = (float) ((std::int32_t) seed * (0.1 / 2147483648.0));
        }
        chain->feed (parameters.set, blockSize, nullptr, context);
        chain->process (left.data(), right.data(), blockSize, context, nullptr);
    }
};

/** The 23-voice default-patch processor of the processor benchmark. */
struct VoicesLoad
{
    OrvoProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    std::int64_t position = 0;

    VoicesLoad()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void renderBlock()
    {
        midi.clear();
        if (position % 48000 == 0)
            for (int i = 0; i < 23; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (i * 7) % 48, 0.8f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        position += blockSize;
    }
};

void timeEffects (benchmark::State& state)
{
    namespace param = qv::fx::param;
    using Clock = std::chrono::steady_clock;

    VoicesLoad voices;
    ChainLoad chain;

    struct Row
    {
        const char* name;
        std::function<void()> renderBlock;
        Clock::duration time {};
    };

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

    juce::ScopedNoDenormals noDenormals;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        for (auto& row : rows)
        {
            const auto start = Clock::now();
            for (int b = 0; b < blocksPerIteration; ++b)
                row.renderBlock();
            row.time += Clock::now() - start;
        }
        samples += (std::int64_t) blockSize * blocksPerIteration;
    }

    const auto perSample = [samples] (Clock::duration d)
    {
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count() / (double) std::max<std::int64_t> (samples, 1);
    };
    const double reference = std::max (perSample (rows[0].time), 1.0e-9);
    for (const auto& row : rows)
    {
        state.counters[std::string (row.name) + "_ns"] = perSample (row.time);
        if (&row != &rows[0])
            state.counters[std::string (row.name) + "_ratio"] = perSample (row.time) / reference;
    }
}
} // namespace

BENCHMARK (timeEffects)
    ->Name ("delay, reverb and the whole chain beside 23 voices, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

#include <benchmark/benchmark.h>

#include "engine/OrvoProcessor.h"
#include "fx/Chain.h"
#include "fx/units/Chorus.h"
#include "fx/units/Flanger.h"
#include "fx/units/HarmonicTremolo.h"
#include "fx/units/Tremolo.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "params/SmallParameterTree.h"

#include <chrono>
#include <functional>
#include <memory>

/*  The harmonic tremolo, tremolo, chorus and flanger, each alone (as units,
    at their defaults switched on, plus the modes that cost more) and all
    four together in the chain (delay and reverb off), beside the "23 voices,
    default patch" processor measured in the same iterations: every figure is
    nanoseconds per stereo sample at 48 kHz in 64-sample blocks, and each
    *_ratio is against the 23 voices. Goal: the four together at most 0.15. */
namespace
{
namespace param = qv::fx::param;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int blocksPerIteration = 375; // half a second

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

struct Noise
{
    std::uint32_t seed = 1;
    void fill (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[i] = right[i] = (float) ((std::int32_t) seed * (0.1 / 2147483648.0));
        }
    }
};

/** One unit over noise, block by block; the harmonic tremolo's feed runs too. */
template <typename Unit>
struct UnitLoad
{
    EffectParameters parameters;
    Unit unit;
    qv::fx::Context context;
    qv::fx::Modulation modulation;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    Noise noise;

    explicit UnitLoad (std::initializer_list<std::pair<int, float>> settings)
    {
        for (const auto& [index, value] : settings)
            parameters (index, value);
        unit.prepare (qv::fx::Preparation::forRate (sampleRate, blockSize));
        context.sampleRate = sampleRate;
        context.newestNote = 220.0f;
    }

    void renderBlock()
    {
        noise.fill (left, right);
        if constexpr (std::is_same_v<Unit, qv::fx::HarmonicTremolo>)
            unit.feed (parameters.set, blockSize, qv::fx::ModulationRing { &modulation, 0 }, context);
        unit.process (left.data(), right.data(), blockSize, context, parameters.set, modulation);
        context.chainTime += blockSize;
    }
};

/** The chain with the four on (delay and reverb off). */
struct ChainLoad
{
    EffectParameters parameters;
    std::unique_ptr<qv::fx::Chain> chain = std::make_unique<qv::fx::Chain>();
    qv::fx::Context context;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    Noise noise;

    explicit ChainLoad (std::initializer_list<std::pair<int, float>> settings)
    {
        for (const auto& [index, value] : settings)
            parameters (index, value);
        chain->prepare (sampleRate, blockSize);
        context.sampleRate = sampleRate;
    }

    void renderBlock()
    {
        noise.fill (left, right);
        chain->feed (parameters.set, blockSize, nullptr, context);
        chain->process (left.data(), right.data(), blockSize, context, nullptr);
    }
};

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

void modulationEffects (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    using namespace qv::fx;

    VoicesLoad voices;
    auto fourOn = std::make_shared<ChainLoad> (std::initializer_list<std::pair<int, float>> {
        { param::htOn, 1.0f }, { param::htMode, 1.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f }, { param::flOn, 1.0f } });
    auto allOff = std::make_shared<ChainLoad> (std::initializer_list<std::pair<int, float>> {});
    auto htCrossover = std::make_shared<UnitLoad<HarmonicTremolo>> (std::initializer_list<std::pair<int, float>> { { param::htOn, 1.0f }, { param::htMode, 1.0f } });
    auto htScan = std::make_shared<UnitLoad<HarmonicTremolo>> (std::initializer_list<std::pair<int, float>> { { param::htOn, 1.0f }, { param::htMode, 2.0f } });
    auto tremolo = std::make_shared<UnitLoad<Tremolo>> (std::initializer_list<std::pair<int, float>> { { param::trOn, 1.0f } });
    auto tremoloSteps = std::make_shared<UnitLoad<Tremolo>> (std::initializer_list<std::pair<int, float>> { { param::trOn, 1.0f }, { param::trShape, 1.0f } });
    auto chorusCents = std::make_shared<UnitLoad<Chorus>> (std::initializer_list<std::pair<int, float>> { { param::chOn, 1.0f } });
    auto chorusHz8 = std::make_shared<UnitLoad<Chorus>> (std::initializer_list<std::pair<int, float>> { { param::chOn, 1.0f }, { param::chMode, 1.0f }, { param::chVoices, 3.0f } });
    auto flanger = std::make_shared<UnitLoad<Flanger>> (std::initializer_list<std::pair<int, float>> { { param::flOn, 1.0f } });
    auto flangerBarberpole = std::make_shared<UnitLoad<Flanger>> (std::initializer_list<std::pair<int, float>> { { param::flOn, 1.0f }, { param::flMode, 2.0f } });

    struct Row
    {
        const char* name;
        std::function<void()> renderBlock;
        Clock::duration time {};
    };
    std::vector<Row> rows {
        { "voices23", [&] { voices.renderBlock(); } },
        { "chain_four_on", [=] { fourOn->renderBlock(); } },
        { "chain_all_off", [=] { allOff->renderBlock(); } },
        { "harmonic_tremolo_crossover", [=] { htCrossover->renderBlock(); } },
        { "harmonic_tremolo_scan", [=] { htScan->renderBlock(); } },
        { "tremolo_default", [=] { tremolo->renderBlock(); } },
        { "tremolo_steps", [=] { tremoloSteps->renderBlock(); } },
        { "chorus_default_cents_4", [=] { chorusCents->renderBlock(); } },
        { "chorus_hz_8", [=] { chorusHz8->renderBlock(); } },
        { "flanger_default", [=] { flanger->renderBlock(); } },
        { "flanger_barberpole", [=] { flangerBarberpole->renderBlock(); } },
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

BENCHMARK (modulationEffects)
    ->Name ("harmonic tremolo, tremolo, chorus, flanger beside 23 voices, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

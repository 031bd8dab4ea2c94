#include "EffectBenchRig.h"

#include "fx/units/Chorus.h"
#include "fx/units/Flanger.h"
#include "fx/units/HarmonicTremolo.h"
#include "fx/units/Tremolo.h"

#include <type_traits>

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

void modulationEffects (benchmark::State& state)
{
    using namespace qv::fx;

    VoicesLoad voices;
    // The four on, delay and reverb off.
    auto fourOn = std::make_shared<ChainLoad> (std::initializer_list<std::pair<int, float>> {
        { param::htOn, 1.0f }, { param::htMode, 1.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f }, { param::flOn, 1.0f } }, 1u);
    auto fourOnScan = std::make_shared<ChainLoad> (std::initializer_list<std::pair<int, float>> {
        { param::htOn, 1.0f }, { param::htMode, 2.0f }, { param::trOn, 1.0f }, { param::chOn, 1.0f }, { param::flOn, 1.0f } }, 1u);
    auto allOff = std::make_shared<ChainLoad> (std::initializer_list<std::pair<int, float>> {}, 1u);
    auto htCrossover = std::make_shared<UnitLoad<HarmonicTremolo>> (std::initializer_list<std::pair<int, float>> { { param::htOn, 1.0f }, { param::htMode, 1.0f } });
    auto htScan = std::make_shared<UnitLoad<HarmonicTremolo>> (std::initializer_list<std::pair<int, float>> { { param::htOn, 1.0f }, { param::htMode, 2.0f } });
    auto tremolo = std::make_shared<UnitLoad<Tremolo>> (std::initializer_list<std::pair<int, float>> { { param::trOn, 1.0f } });
    auto tremoloSteps = std::make_shared<UnitLoad<Tremolo>> (std::initializer_list<std::pair<int, float>> { { param::trOn, 1.0f }, { param::trShape, 1.0f } });
    auto chorusCents = std::make_shared<UnitLoad<Chorus>> (std::initializer_list<std::pair<int, float>> { { param::chOn, 1.0f } });
    auto chorusHz8 = std::make_shared<UnitLoad<Chorus>> (std::initializer_list<std::pair<int, float>> { { param::chOn, 1.0f }, { param::chMode, 1.0f }, { param::chVoices, 3.0f } });
    auto flanger = std::make_shared<UnitLoad<Flanger>> (std::initializer_list<std::pair<int, float>> { { param::flOn, 1.0f } });
    auto flangerBarberpole = std::make_shared<UnitLoad<Flanger>> (std::initializer_list<std::pair<int, float>> { { param::flOn, 1.0f }, { param::flMode, 2.0f } });

    std::vector<Row> rows {
        { "voices23", [&] { voices.renderBlock(); } },
        { "chain_four_on", [=] { fourOn->renderBlock(); } },
        { "chain_four_on_scan", [=] { fourOnScan->renderBlock(); } },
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

    timeRows (state, rows);
}
} // namespace

BENCHMARK (modulationEffects)
    ->Name ("harmonic tremolo, tremolo, chorus, flanger beside 23 voices, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

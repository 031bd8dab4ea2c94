#pragma once

#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"
#include "fx/Chain.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "params/SmallParameterTree.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/*  What the effect benchmarks share: the effect parameters in a tree of
    their own, a steady noise input, the whole chain over it, the "23 voices, default patch" processor
    every effect is measured beside, and the loop that times rows of loads in
    the same iterations and reports each row in nanoseconds per stereo sample
    and as a ratio to the voices. */
namespace effectbench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int blocksPerIteration = 375; // half a second

/** Effect parameters to set before a load starts: (index, value) pairs. */
using Settings = std::initializer_list<std::pair<int, float>>;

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

/** The same white noise (at -20 dB) into both channels. */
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

/** The whole effect chain over noise, block by block, with the given settings. */
struct ChainLoad
{
    EffectParameters parameters;
    std::unique_ptr<qv::fx::Chain> chain = std::make_unique<qv::fx::Chain>();
    qv::fx::Context context;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    Noise noise;

    ChainLoad (Settings settings, std::uint32_t noiseSeed) : noise { noiseSeed }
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

struct Row
{
    const char* name;
    std::function<void()> renderBlock;
    std::chrono::steady_clock::duration time {};
};

/** A row over a load of its own, made here from the given arguments. */
template <typename Load, typename... Arguments>
Row rowOf (const char* name, Settings settings, Arguments... arguments)
{
    auto load = std::make_shared<Load> (settings, arguments...);
    return { name, [load] { load->renderBlock(); } };
}

/** Times every row for half a second per iteration, one after the other, and
    reports <name>_ns per stereo sample and <name>_ratio against the first row. */
inline void timeRows (benchmark::State& state, std::vector<Row>& rows)
{
    using Clock = std::chrono::steady_clock;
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

/** Times the rows beside the 23 voices, which come first as "voices23" and
    are every ratio's reference. */
inline void timeBesideVoices (benchmark::State& state, std::vector<Row> rows)
{
    VoicesLoad voices;
    rows.insert (rows.begin(), Row { "voices23", [&voices] { voices.renderBlock(); } });
    timeRows (state, rows);
}
} // namespace effectbench

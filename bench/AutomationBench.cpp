#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"

#include <chrono>

/*  A 4096-sample block at 48 kHz with every automatable parameter ramped by
    the host, beside the same block without automation, in the same
    iterations: both play the same six notes. The ramp moves every value
    by 0.05 and back across alternate blocks, so every 8-sample grid step
    writes every parameter and ends a sub-block. Figures are milliseconds
    per block; automated_ratio is automated over plain. */
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 4096;

struct Player
{
    OrvoProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    std::vector<juce::AudioProcessorParameter*> automatable;
    std::vector<float> centres;
    int block = 0;

    Player()
    {
        processor.projectSeed.store (99);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        for (auto* parameter : processor.getParameters())
        {
            if (! parameter->isAutomatable())
                continue;
            automatable.push_back (parameter);
            centres.push_back (juce::jlimit (0.05f, 0.95f, parameter->getValue()));
        }
    }

    double renderBlock (bool automate)
    {
        juce::MidiBuffer midi;
        if (block % 24 == 0)
            for (int note : { 48, 55, 60, 64, 67, 72 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        const auto start = std::chrono::steady_clock::now();
        if (automate)
        {
            const float direction = block % 2 == 0 ? 1.0f : -1.0f;
            for (size_t i = 0; i < automatable.size(); ++i)
            {
                const qv::hostautomation::TimedPoint ramp[] = {
                    { blockSize / 2, centres[i] + direction * 0.025f },
                    { blockSize - 1, centres[i] + direction * 0.05f },
                };
                processor.hostParameterPoints (*automatable[i], ramp, 2);
            }
        }
        processor.processBlock (buffer, midi);
        ++block;
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
};

void automatedBlock (benchmark::State& state)
{
    Player plain, automated;
    double plainMs = 0.0, automatedMs = 0.0;
    int blocks = 0;
    for (auto _ : state)
    {
        plainMs += plain.renderBlock (false);
        automatedMs += automated.renderBlock (true);
        ++blocks;
    }
    state.counters["plain_ms"] = plainMs / blocks;
    state.counters["automated_ms"] = automatedMs / blocks;
    state.counters["automated_ratio"] = automatedMs / plainMs;
    state.counters["parameters"] = (double) automated.automatable.size();
}
} // namespace

BENCHMARK (automatedBlock)->Name ("4096-sample block, every automatable parameter ramped, beside plain")->Unit (benchmark::kMillisecond)->UseRealTime();

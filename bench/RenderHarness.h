#pragma once

#include <benchmark/benchmark.h>

#include "engine/OrvoProcessor.h"

namespace bench
{
/** Renders a processor offline block by block and reports the real-time
    factor (seconds of audio rendered per second of CPU) of each iteration. */
struct Render
{
    double sampleRate = 48000.0;
    int blockSize = 64;
    double seconds = 1.0;
    /** Called before each block with the block's MIDI and its first sample. */
    std::function<void (juce::MidiBuffer&, std::int64_t)> midiForBlock;
};

void renderOffline (benchmark::State& state, OrvoProcessor& processor, const Render& render);
} // namespace bench

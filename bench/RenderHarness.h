#pragma once

#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"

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
    /** Called once per iteration after the render, outside the benchmark's
        timer: a reference timed in the same run. */
    std::function<void()> alongside;
};

/** CPU seconds of this thread that the renders and the alongside calls took,
    and the seconds of audio rendered. */
struct RenderTimes
{
    double render = 0.0, alongside = 0.0, audio = 0.0;
};

RenderTimes renderOffline (benchmark::State& state, OrvoProcessor& processor, const Render& render);
} // namespace bench

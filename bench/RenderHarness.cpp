#include "RenderHarness.h"

#include <ctime>

namespace bench
{
namespace
{
/** This thread's CPU time in seconds: on a machine shared with other work,
    the time the render itself took rather than the time it waited. */
double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

RenderTimes renderOffline (benchmark::State& state, OrvoProcessor& processor, const Render& render)
{
    double renderTime = 0.0, alongsideTime = 0.0;
    processor.setRateAndBufferSizeDetails (render.sampleRate, render.blockSize);
    processor.prepareToPlay (render.sampleRate, render.blockSize);

    juce::AudioBuffer<float> buffer (2, render.blockSize);
    juce::MidiBuffer midi;
    const auto totalSamples = (std::int64_t) (render.seconds * render.sampleRate);
    std::int64_t position = 0;
    double renderedSeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = threadSeconds();
        for (std::int64_t done = 0; done < totalSamples; done += render.blockSize)
        {
            midi.clear();
            if (render.midiForBlock)
                render.midiForBlock (midi, position);
            buffer.clear();
            processor.processBlock (buffer, midi);
            position += render.blockSize;
        }
        renderedSeconds += (double) totalSamples / render.sampleRate;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        renderTime += threadSeconds() - start;
        if (render.alongside)
        {
            state.PauseTiming();
            const auto before = threadSeconds();
            render.alongside();
            alongsideTime += threadSeconds() - before;
            state.ResumeTiming();
        }
    }

    // The benchmark's own timer counts CPU time of this thread; the counter is
    // rendered audio seconds per second of it.
    state.counters["realtime_factor"] = benchmark::Counter (renderedSeconds, benchmark::Counter::kIsRate);
    state.counters["audio_s"] = renderedSeconds;
    return { renderTime, alongsideTime, renderedSeconds };
}
} // namespace bench

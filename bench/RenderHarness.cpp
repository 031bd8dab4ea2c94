#include "RenderHarness.h"

namespace bench
{
void renderOffline (benchmark::State& state, OrvoProcessor& processor, const Render& render)
{
    processor.setRateAndBufferSizeDetails (render.sampleRate, render.blockSize);
    processor.prepareToPlay (render.sampleRate, render.blockSize);

    juce::AudioBuffer<float> buffer (2, render.blockSize);
    juce::MidiBuffer midi;
    const auto totalSamples = (std::int64_t) (render.seconds * render.sampleRate);
    std::int64_t position = 0;
    double renderedSeconds = 0.0;

    for (auto _ : state)
    {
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
    }

    // The benchmark's own timer counts CPU time of this thread; the counter is
    // rendered audio seconds per second of it.
    state.counters["realtime_factor"] = benchmark::Counter (renderedSeconds, benchmark::Counter::kIsRate);
    state.counters["audio_s"] = renderedSeconds;
}
} // namespace bench

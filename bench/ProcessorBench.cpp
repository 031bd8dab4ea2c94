#include "RenderHarness.h"

namespace
{
void idleNoNotes (benchmark::State& state)
{
    OrvoProcessor processor;
    bench::renderOffline (state, processor, { 48000.0, 64, 1.0, {} });
}

/** The whole block loop at the parameters' defaults with 23 notes held: each
    rendered second re-plucks the same 23 strings, so all of them sound
    throughout and none is stolen. */
void voices23DefaultPatch (benchmark::State& state)
{
    OrvoProcessor processor;
    constexpr std::int64_t secondInSamples = 48000;
    bench::renderOffline (state, processor, { 48000.0, 64, 1.0, [] (juce::MidiBuffer& midi, std::int64_t position)
    {
        if (position % secondInSamples == 0)
            for (int i = 0; i < 23; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (i * 7) % 48, 0.8f), 0);
    } });
    state.counters["voices_at_end"] = processor.activeVoiceCount.load();
}
} // namespace

BENCHMARK (idleNoNotes)->Name ("idle, no notes")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (voices23DefaultPatch)->Name ("23 voices, default patch, 64-sample blocks")->Unit (benchmark::kMillisecond)->UseRealTime();

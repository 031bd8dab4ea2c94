#include "ReferenceVoice.h"
#include "RenderHarness.h"

namespace
{
void idleNoNotes (benchmark::State& state)
{
    OrvoProcessor processor;
    bench::renderOffline (state, processor, { 48000.0, 64, 1.0, {}, {} });
}

/** The whole block loop at the parameters' defaults with 23 notes held: each
    rendered second re-plucks the same 23 strings, so all of them sound
    throughout and none is stolen. After each rendered second, 23 reference
    voices (ReferenceVoice.h) run for a second as well: ns_per_voice_sample
    is the instrument's cost per voice and sample, reference_ratio that cost
    over the reference voice's in the same run (the goal is 0.2 or less). */
void voices23DefaultPatch (benchmark::State& state)
{
    constexpr int numVoices = 23;
    OrvoProcessor processor;
    std::vector<std::unique_ptr<bench::ReferenceVoice>> reference;
    for (int v = 0; v < numVoices; ++v)
        reference.push_back (std::make_unique<bench::ReferenceVoice> (1u + (std::uint32_t) v));
    const int referenceBlocks = (int) (bench::referenceSampleRate / bench::referenceBlockSize);

    constexpr std::int64_t secondInSamples = 48000;
    bench::Render render { 48000.0, 64, 1.0, [] (juce::MidiBuffer& midi, std::int64_t position)
    {
        if (position % secondInSamples == 0)
            for (int i = 0; i < numVoices; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (i * 7) % 48, 0.8f), 0);
    }, {} };
    double referenceSeconds = 0.0;
    render.alongside = [&]
    {
        for (int b = 0; b < referenceBlocks; ++b)
            for (auto& voice : reference)
                voice->renderBlock();
        benchmark::DoNotOptimize (reference[0]->buffer.data());
        referenceSeconds += referenceBlocks * bench::referenceBlockSize / bench::referenceSampleRate;
    };
    const auto times = bench::renderOffline (state, processor, render);

    const double voiceSamples = times.audio * render.sampleRate * numVoices;
    const double referenceVoiceSamples = referenceSeconds * bench::referenceSampleRate * numVoices;
    const double ns = times.render * 1e9 / std::max (voiceSamples, 1.0);
    const double referenceNs = times.alongside * 1e9 / std::max (referenceVoiceSamples, 1.0);
    state.counters["voices_at_end"] = processor.published.activeVoiceCount.load();
    state.counters["ns_per_voice_sample"] = ns;
    state.counters["reference_ns"] = referenceNs;
    state.counters["reference_ratio"] = ns / std::max (referenceNs, 1.0e-9);
}
} // namespace

BENCHMARK (idleNoNotes)->Name ("idle, no notes")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (voices23DefaultPatch)->Name ("23 voices, default patch, 64-sample blocks")->Unit (benchmark::kMillisecond)->UseRealTime();

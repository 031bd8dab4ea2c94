#include "HeapPeak.h"
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"

#include <memory>

/*  What a host's large demands cost the processor: preparing for a huge
    declared block (an offline render), and one block that carries very many
    events. Each is measured against the same work at an ordinary size in
    the same run; the goals are ratios (the activation within twice the time
    and memory of a 512-sample one, the time per event within three times). */
namespace
{
constexpr double sampleRate = 48000.0;

using bench::threadSeconds;

struct Activation
{
    double seconds = 0.0;
    double megabytes = 0.0;
};

Activation activate (int declaredBlock, double rate = sampleRate)
{
    auto processor = std::make_unique<OrvoProcessor>();
    processor->setRateAndBufferSizeDetails (rate, declaredBlock);
    Activation result;
    {
        bench::HeapPeak heap;
        const auto start = threadSeconds();
        processor->prepareToPlay (rate, declaredBlock);
        result.seconds = threadSeconds() - start;
        result.megabytes = (double) heap.peakBytes() / (1024.0 * 1024.0);
    }
    return result;
}

/** prepareToPlay at 48 kHz on a fresh instance, declared maximum 1,048,576
    against 512: the time of this thread and the most heap held at once.
    Beside them, for the record, the same at 384 kHz with 512. */
void activationHugeDeclaredBlock (benchmark::State& state)
{
    constexpr int huge = 1 << 20;
    Activation small, large, highRate;
    int runs = 0;
    for (auto _ : state)
    {
        const auto a = activate (512);
        const auto b = activate (huge);
        const auto c = activate (512, 384000.0);
        small.seconds += a.seconds;
        large.seconds += b.seconds;
        highRate.seconds += c.seconds;
        small.megabytes = a.megabytes;
        large.megabytes = b.megabytes;
        highRate.megabytes = c.megabytes;
        ++runs;
    }
    state.counters["ms_at_384kHz"] = 1000.0 * highRate.seconds / runs;
    state.counters["MB_at_384kHz"] = highRate.megabytes;
    state.counters["ms_at_512"] = 1000.0 * small.seconds / runs;
    state.counters["ms_at_1048576"] = 1000.0 * large.seconds / runs;
    state.counters["time_ratio"] = large.seconds / std::max (small.seconds, 1.0e-9);
    state.counters["MB_at_512"] = small.megabytes;
    state.counters["MB_at_1048576"] = large.megabytes;
    state.counters["memory_ratio"] = large.megabytes / std::max (small.megabytes, 1.0e-9);
}

juce::MidiBuffer controllerEvents (int count, int blockSize, int controller)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, i % 128),
                       (int) ((std::int64_t) i * blockSize / count));
    return midi;
}

/** One 512-sample block holding 2,000 controller messages against one
    holding 32,000, with four notes sounding: the processor's time per event.
    range(0) = 1: the controller is learned (mapped to the level), so each of
    its distinct samples starts a sub-block of its own. */
void eventsInOneBlock (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const bool learned = state.range (0) == 1;
    const int controller = learned ? 20 : 74;

    OrvoProcessor processor;
    if (learned)
    {
        juce::ValueTree mappings ("MIDI_MAPPINGS");
        mappings.appendChild (juce::ValueTree ("MAPPING", { { "channel", 1 }, { "cc", controller }, { "param", "level" } }), nullptr);
        processor.midiLearn.restoreFrom (mappings);
    }
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    for (int note : { 40, 47, 52, 56 })
        notes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    processor.processBlock (buffer, notes);

    const auto few = controllerEvents (2000, blockSize, controller);
    const auto many = controllerEvents (32000, blockSize, controller);
    const auto timeBlock = [&] (const juce::MidiBuffer& events)
    {
        juce::MidiBuffer midi (events); // the processor empties the block's MIDI
        buffer.clear();
        const auto start = threadSeconds();
        processor.processBlock (buffer, midi);
        return threadSeconds() - start;
    };

    double fewSeconds = 0.0, manySeconds = 0.0;
    std::int64_t fewEvents = 0, manyEvents = 0;
    for (auto _ : state)
    {
        // The same number of events each way.
        for (int i = 0; i < 16; ++i)
            fewSeconds += timeBlock (few);
        fewEvents += 16 * 2000;
        manySeconds += timeBlock (many);
        manyEvents += 32000;
    }
    const double nsFew = 1.0e9 * fewSeconds / (double) std::max<std::int64_t> (fewEvents, 1);
    const double nsMany = 1.0e9 * manySeconds / (double) std::max<std::int64_t> (manyEvents, 1);
    state.counters["ns_per_event_2000"] = nsFew;
    state.counters["ns_per_event_32000"] = nsMany;
    state.counters["per_event_ratio"] = nsMany / std::max (nsFew, 1.0e-9);
}
} // namespace

BENCHMARK (activationHugeDeclaredBlock)->Name ("activation, declared block 1,048,576 against 512")->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (eventsInOneBlock)->Name ("controllers in one 512-sample block, 32,000 against 2,000")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (2);

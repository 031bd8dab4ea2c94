#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"
#include "matrix/MatrixTables.h"

#include <ctime>

namespace
{
/** A bank of voices built as the processor builds its own, on the
    instrument's parameter tree at its defaults, rendered straight into a bus
    in 64-sample blocks: the cost of the voices alone. */
struct VoiceScene
{
    explicit VoiceScene (int numVoices, bool vibrato, double fs = 48000.0, int block = 64, bool dark = false)
        : sampleRate (fs), blockSize (block), layout (strings::makeMatrixLayout()),
          bank ({ processor.parameters, *layout, routes, globals }, numVoices, 1)
    {
        setParameter ("decay", 1.0f); // 60 s: the notes sustain through the run
        setParameter ("vibOn", vibrato ? 1.0f : 0.0f);
        if (dark)
            setParameter ("brightness", 0.0f); // the loops' designs sit on their stability bound

        routes.prepare (*layout);
        routes.setLeadingDestinations (StringVoice::perSampleDestinations());
        globals.setSize (globalchannel::count, block);
        globals.clear();
        juce::FloatVectorOperations::fill (globals.getWritePointer (globalchannel::oddHarmonicGain), 1.0f, block);
        juce::FloatVectorOperations::fill (globals.getWritePointer (globalchannel::evenHarmonicGain), 1.0f, block);

        bank.prepare (fs, block);
        for (int i = 0; i < numVoices; ++i)
        {
            bank.readSettings (tempo, &routes);
            qv::VoiceStart start;
            start.note = 36 + (i * 7) % 48;
            start.velocity = 0.8f;
            bank.voice (i).start (start);
            list.push_back (&bank.voice (i));
        }
        bus.setSize (2, block);
    }

    void setParameter (const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    /** One second of audio; returns its length in seconds. */
    double renderSecond()
    {
        const int blocksPerSecond = (int) (sampleRate / blockSize);
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            bus.clear();
            bank.readSettings (tempo, &routes);
            StringVoice::renderVoices (list, bus, 0, blockSize);
        }
        benchmark::DoNotOptimize (bus.getReadPointer (0));
        return (double) blocksPerSecond * blockSize / sampleRate;
    }

    void run (benchmark::State& state)
    {
        // As in the processor's audio callback.
        juce::ScopedNoDenormals noDenormals;
        double seconds = 0.0;
        for (auto _ : state)
            seconds += renderSecond();
        const double voiceSamples = seconds * sampleRate * (double) list.size();
        state.counters["realtime_factor"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
        state.counters["per_voice_rt_factor"] = benchmark::Counter (seconds * (double) list.size(), benchmark::Counter::kIsRate);
        state.counters["ns_per_voice_sample"] = benchmark::Counter (voiceSamples * 1e-9,
                                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    double sampleRate;
    int blockSize;
    OrvoProcessor processor;
    std::unique_ptr<qv::matrix::Layout> layout;
    qv::matrix::RouteList routes;
    juce::AudioBuffer<float> globals;
    VoiceBank bank;
    double tempo = 120.0;
    std::vector<StringVoice*> list;
    juce::AudioBuffer<float> bus;
};

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** 23 voices under vibrato and 23 sustained, a second of each in turn in
    every iteration, so that a shared machine's load falls on both alike:
    vibrato_ratio is the cost under vibrato over the steady cost (the goal
    is 1.5 or less). */
void vibratoAgainstSustained (benchmark::State& state, bool dark)
{
    juce::ScopedNoDenormals noDenormals;
    VoiceScene steady (23, false, 48000.0, 64, dark), moving (23, true, 48000.0, 64, dark);
    double steadyTime = 0.0, movingTime = 0.0, seconds = 0.0;
    for (auto _ : state)
    {
        const auto a = threadSeconds();
        seconds += steady.renderSecond();
        const auto b = threadSeconds();
        moving.renderSecond();
        movingTime += threadSeconds() - b;
        steadyTime += b - a;
    }
    const double voiceSamples = std::max (seconds * 48000.0 * 23.0, 1.0);
    state.counters["sustained_ns"] = steadyTime * 1e9 / voiceSamples;
    state.counters["vibrato_ns"] = movingTime * 1e9 / voiceSamples;
    state.counters["vibrato_ratio"] = movingTime / std::max (steadyTime, 1e-12);
}

void voices23VibratoAgainstSustained (benchmark::State& state) { vibratoAgainstSustained (state, false); }
/** The same at the darkest brightness, where every voice's loop design sits
    on the stability bound (the sustained voices are as dear at any brightness). */
void voices23DarkVibratoAgainstSustained (benchmark::State& state) { vibratoAgainstSustained (state, true); }
void oneVoiceSustained (benchmark::State& state) { VoiceScene (1, false).run (state); }
void voices23Sustained (benchmark::State& state) { VoiceScene (23, false).run (state); }
void voices23Vibrato (benchmark::State& state) { VoiceScene (23, true).run (state); }
void voices23DarkVibrato (benchmark::State& state) { VoiceScene (23, true, 48000.0, 64, true).run (state); }
} // namespace

BENCHMARK (oneVoiceSustained)->Name ("voices: 1 sustained")->Unit (benchmark::kMillisecond);
BENCHMARK (voices23Sustained)->Name ("voices: 23 sustained")->Unit (benchmark::kMillisecond);
BENCHMARK (voices23Vibrato)->Name ("voices: 23 under vibrato")->Unit (benchmark::kMillisecond);
BENCHMARK (voices23DarkVibrato)->Name ("voices: 23 dark under vibrato")->Unit (benchmark::kMillisecond);
BENCHMARK (voices23VibratoAgainstSustained)->Name ("voices: 23 under vibrato against 23 sustained")->Unit (benchmark::kMillisecond);
BENCHMARK (voices23DarkVibratoAgainstSustained)->Name ("voices: 23 dark under vibrato against 23 dark sustained")->Unit (benchmark::kMillisecond);

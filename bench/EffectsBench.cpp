/*
 * Times the effect chain's steady cost over fixed noise and the band splitter's cost per sample,
 * both on this thread's CPU clock. chainFixedCost runs its own loop, then measures 23 voices in
 * the same run and reports the chain as a fraction of them. The splitter benchmarks differ only in
 * the FFT factory they pass, and the FFTW one skips when that factory yields nothing.
 */
#include "RenderHarness.h"

#include "fx/Chain.h"
#include "fx/parts/BandSplitter.h"

#include <ctime>
#include <random>

/*  The effects chain's fixed cost and the band splitter's FFT engines.
    Goals are ratios against references measured in the same run, because
    the machine is shared: the chain with six identities at most 5 % of the
    23-voice default patch; the splitter's FFTW engine against the
    framework's. */

namespace
{
/** CPU seconds of this thread: the machine is shared, wall time is not ours. */
double threadSeconds()
{
    timespec t {};
    // This clock advances only while this thread runs, so time lost to other processes on the
    // machine is not counted.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Seconds of CPU per sample of 23 voices at the default patch, 64-sample blocks. */
double voicesSecondsPerSample()
{
    OrvoProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    const int blocks = 750; // 1 s
    double start = threadSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (b == 0)
            for (int i = 0; i < 23; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (i * 7) % 48, 0.8f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        if (b == 0)
            start = threadSeconds(); // the note-ons' set-up is not the steady cost
    }
    // 749 blocks of 64 samples divide the time: 47,936 samples.
    return (threadSeconds() - start) / ((blocks - 1) * 64.0);
}

struct BoundParameters
{
    std::array<std::atomic<float>, qv::fx::param::count> values {};
    qv::fx::Parameters set;

    BoundParameters()
    {
        int i = 0;
        // Binds the i-th parameter pointer to values[i], in the order forEach visits them; the
        // brace initialiser leaves every value at zero.
        set.forEach ([&] (qv::fx::Parameters::Pointer& p) { p = &values[(size_t) i++]; });
        // Written after binding, so the chain reads 800 through the pointer; all other parameters
        // stay at zero.
        values[qv::fx::param::htSplit] = 800.0f;
    }
};

void chainFixedCost (benchmark::State& state)
{
    auto chain = std::make_unique<qv::fx::Chain>();
    chain->prepare (48000.0, 64);
    BoundParameters parameters;
    qv::fx::Context context;
    std::vector<float> left (64), right (64);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (size_t i = 0; i < 64; ++i)
    {
        left[i] = noise (random);
        right[i] = noise (random);
    }

    std::int64_t samples = 0;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        for (int b = 0; b < 750; ++b)
        {
            // The same 64 noise samples enter every block; feed comes before process in each one.
            chain->feed (parameters.set, 64, nullptr, context);
            chain->process (left.data(), right.data(), 64, context, nullptr);
        }
        // Each iteration adds 48,000 samples, so the 20 fixed iterations give 960,000.
        samples += 750 * 64;
        // Keeps the processed buffer observable, so the loop is not treated as having no effect.
        benchmark::DoNotOptimize (left.data());
    }
    const double chainSeconds = (threadSeconds() - start) / (double) samples;
    // Measured after the chain loop, so both figures come from the same run on the same machine
    // load.
    const double voicesSeconds = voicesSecondsPerSample();
    state.counters["ns_per_sample"] = chainSeconds * 1e9;
    state.counters["voices23_ns_per_sample"] = voicesSeconds * 1e9;
    state.counters["fraction_of_23_voices"] = chainSeconds / voicesSeconds;
}

void splitter (benchmark::State& state, std::unique_ptr<qv::fx::RealFft> (*makeFft) (int))
{
    const int bands = (int) state.range (0);
    qv::fx::BandSplitter splitter;
    splitter.prepare (256, makeFft);
    const float edges[] = { 150, 300, 600, 1200, 2400, 4800, 9600 };
    const float edge[] = { 1000 };
    // Seven edges give 8 bands and one edge gives 2, so the count of edges passed is always bands
    // minus one.
    splitter.buildTables (48000.0, bands == 8 ? edges : edge, bands);
    std::vector<float> input (48000);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (auto& x : input)
        x = noise (random);
    float out[8];
    std::int64_t samples = 0;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
        {
            splitter.process (x, out);
            sum += out[0];
        }
        // Summing out[0] and passing the sum here keeps the per-sample process calls from being
        // dropped as unused.
        benchmark::DoNotOptimize (sum);
        samples += (std::int64_t) input.size();
    }
    state.counters["ns_per_sample"] = (threadSeconds() - start) / (double) samples * 1e9;
}

void splitterFramework (benchmark::State& state) { splitter (state, qv::fx::makeFrameworkFft); }

void splitterFftw (benchmark::State& state)
{
    // A null engine from this factory means FFTW is absent; the benchmark is then skipped with an
    // error instead of being run.
    if (qv::fx::makeFftwFft (1) == nullptr)
    {
        state.SkipWithError ("built without FFTW");
        return;
    }
    splitter (state, qv::fx::makeFftwFft);
}
} // namespace

BENCHMARK (chainFixedCost)->Name ("effects chain, six identities, 48 kHz, 64-sample blocks")->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (splitterFramework)->Name ("band splitter N 256, framework FFT")->Arg (2)->Arg (8)->Unit (benchmark::kMillisecond);
BENCHMARK (splitterFftw)->Name ("band splitter N 256, FFTW")->Arg (2)->Arg (8)->Unit (benchmark::kMillisecond);

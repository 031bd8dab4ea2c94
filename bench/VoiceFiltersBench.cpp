#include <benchmark/benchmark.h>

#include "engine/filters/VoiceFilters.h"
#include "engine/voice/VoiceRig.h"
#include "ReferenceVoice.h"
#include "ThreadClock.h"

/*  The cost of 23 whole voices (string, exciter, four envelopes, matrix
    router and both filters as drive-laden ladders), of their filter banks
    alone, and of the filter banks at the instrument's default filters
    (default_filters_*), against the reference voice (ReferenceVoice.h).
    All run 64-sample blocks at 48 kHz in the same run; the counters give
    nanoseconds per voice-sample and the ratios to the reference (the goal
    for the whole voice is 0.5, the limit 1.0). */

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int numVoices = 23;
constexpr int blocksPerIteration = 750; // one second

using bench::noiseBlock;
using bench::ReferenceVoice;

struct OurVoices
{
    std::vector<qv::filters::Bank> banks { (size_t) numVoices };
    std::vector<qv::filters::Controls> controls { (size_t) numVoices };
    std::vector<std::vector<float>> buffers;

    /** Both filters as drive-laden ladders, or (defaultPatch) the
        instrument's defaults: filter 1 a ladder wide open, filter 2 off. */
    explicit OurVoices (bool defaultPatch = false)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto& bank = banks[(size_t) v];
            bank.prepare (sampleRate);
            bank.seedRandoms (0x5EEDu + (std::uint32_t) v);
            auto& c = controls[(size_t) v];
            c.prepare (blockSize);
            const auto set = [] (std::vector<float>& a, float value) { std::fill (a.begin(), a.end(), value); };
            set (c.cutoff1, 1200.0f + 50.0f * (float) v);
            set (c.cutoff2, 3000.0f);
            set (c.resonance1, 0.4f);
            set (c.resonance2, 0.4f);
            set (c.drive1, 0.5f);
            set (c.drive2, 0.5f);
            set (c.balance, 1.0f);
            c.type1 = c.type2 = qv::filters::typeLadder;
            c.drift = 0.15f;
            if (defaultPatch)
            {
                set (c.cutoff1, 20000.0f);
                set (c.resonance1, 0.0f);
                set (c.drive1, 0.0f);
                c.type2 = qv::filters::typeOff;
            }
            buffers.push_back (noiseBlock (blockSize, 1u + (std::uint32_t) v));
        }
    }

    /** As the voices' render does: all of them in one call. */
    void renderBlock() noexcept
    {
        qv::filters::Bank* bankList[numVoices] {};
        const qv::filters::Controls* controlList[numVoices] {};
        float* bufferList[numVoices] {};
        for (int v = 0; v < numVoices; ++v)
        {
            bankList[v] = &banks[(size_t) v];
            controlList[v] = &controls[(size_t) v];
            bufferList[v] = buffers[(size_t) v].data();
        }
        qv::filters::Bank::processVoices (bankList, controlList, bufferList, numVoices, blockSize);
    }
};

/** 23 sounding voices with their envelopes and both filters set on the
    rig's parameter tree. */
struct WholeVoices
{
    testsupport::VoiceRig rig { sampleRate, blockSize, numVoices };
    std::array<qv::envelope::FreeRunner, 4> runners;
    std::vector<StringVoice*> list;

    WholeVoices()
    {
        list.reserve ((size_t) numVoices);
        for (int e = 1; e <= 4; ++e)
        {
            const juce::String env = "env" + juce::String (e);
            rig.set (env + "mode", 2.0f);
            rig.set (env + "attack", 0.01f);
            rig.set (env + "hold", 0.0f);
            rig.set (env + "decay", 0.4f);
            rig.set (env + "sustain", 0.5f);
            rig.set (env + "release", 0.5f);
            rig.set (env + "off", 0.0f);
            rig.set (env + "level", 1.0f);
            rig.set (env + "loop", 0.0f);
            runners[(size_t) e - 1].prepare (sampleRate);
        }

        using F = qv::filters::Parameters;
        rig.setFilter (F::f1type, 1.0f);
        rig.setFilter (F::f2type, 1.0f);
        rig.setFilter (F::f1cutoff, 1800.0f);
        rig.setFilter (F::f2cutoff, 3000.0f);
        rig.setFilter (F::f1res, 0.4f);
        rig.setFilter (F::f2res, 0.4f);
        rig.setFilter (F::f1drive, 0.5f);
        rig.setFilter (F::f2drive, 0.5f);
        rig.setFilter (F::filterBalance, 1.0f);
        rig.setFilter (F::charDrift, 0.15f);

        rig.context.freeRunners = runners.data();
    }

    void startNotes()
    {
        for (int v = 0; v < numVoices; ++v)
            rig.start (40 + v, 0.8f, v);
    }

    void renderBlock()
    {
        list.clear();
        for (auto& v : rig.voices)
            if (v->isActive())
                list.push_back (v.get());
        rig.bus.clear();
        rig.readSettings();
        StringVoice::renderVoices (list, rig.bus, 0, blockSize);
    }

    int active() const
    {
        int count = 0;
        for (const auto& v : rig.voices)
            count += v->isActive() ? 1 : 0;
        return count;
    }
};

void voiceFilters (benchmark::State& state)
{
    // As in the processor's audio callback.
    juce::ScopedNoDenormals noDenormals;
    WholeVoices whole;
    OurVoices ours, oursAtDefaults (true);
    std::vector<std::unique_ptr<ReferenceVoice>> reference;
    for (int v = 0; v < numVoices; ++v)
        reference.push_back (std::make_unique<ReferenceVoice> (1u + (std::uint32_t) v));

    using Clock = std::chrono::steady_clock;
    Clock::duration wholeTime {}, oursTime {}, defaultsTime {}, referenceTime {};
    std::int64_t voiceSamples = 0;
    int fewestActive = numVoices;

    for (auto _ : state)
    {
        whole.startNotes();
        const auto start = Clock::now();
        for (int b = 0; b < blocksPerIteration; ++b)
            whole.renderBlock();
        const auto a = Clock::now();
        wholeTime += a - start;
        fewestActive = std::min (fewestActive, whole.active());

        for (int b = 0; b < blocksPerIteration; ++b)
            ours.renderBlock();
        const auto between = Clock::now();
        for (int b = 0; b < blocksPerIteration; ++b)
            for (auto& voice : reference)
                voice->renderBlock();
        const auto c = Clock::now();
        for (int b = 0; b < blocksPerIteration; ++b)
            oursAtDefaults.renderBlock();
        const auto d = Clock::now();
        oursTime += between - a;
        referenceTime += c - between;
        defaultsTime += d - c;
        voiceSamples += (std::int64_t) numVoices * blockSize * blocksPerIteration;
        benchmark::DoNotOptimize (ours.buffers[0].data());
        benchmark::DoNotOptimize (oursAtDefaults.buffers[0].data());
        benchmark::DoNotOptimize (reference[0]->buffer.data());
    }

    const auto perVoiceSample = [voiceSamples] (Clock::duration d)
    {
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count() / (double) std::max<std::int64_t> (voiceSamples, 1);
    };
    const auto wholeNs = perVoiceSample (wholeTime);
    const auto oursNs = perVoiceSample (oursTime);
    const auto referenceNs = std::max (perVoiceSample (referenceTime), 1.0e-9);
    state.counters["voice_ns"] = wholeNs;
    state.counters["filters_ns"] = oursNs;
    state.counters["reference_ns"] = referenceNs;
    state.counters["voice_ratio"] = wholeNs / referenceNs;
    state.counters["filters_ratio"] = oursNs / referenceNs;
    state.counters["default_filters_ns"] = perVoiceSample (defaultsTime);
    state.counters["default_filters_ratio"] = perVoiceSample (defaultsTime) / referenceNs;
    state.counters["voices_sounding"] = fewestActive;
}
} // namespace

BENCHMARK (voiceFilters)
    ->Name ("23 voices, both filters ladder with drive, 48 kHz, 64-sample blocks")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

namespace
{
using bench::threadSeconds;

/** The filter banks alone at the instrument's default filters, timed on
    this thread's CPU clock so that a shared machine's load counts less:
    the row to watch when working on the banks' default path. */
void defaultFilterBanks (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    OurVoices voices (true);
    double seconds = 0.0;
    std::int64_t voiceSamples = 0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        for (int b = 0; b < blocksPerIteration; ++b)
            voices.renderBlock();
        seconds += threadSeconds() - start;
        voiceSamples += (std::int64_t) numVoices * blockSize * blocksPerIteration;
        benchmark::DoNotOptimize (voices.buffers[0].data());
    }
    state.counters["ns_per_voice_sample"] = 1.0e9 * seconds / (double) std::max<std::int64_t> (voiceSamples, 1);
}
} // namespace

BENCHMARK (defaultFilterBanks)->Name ("23 voices' filter banks at the default filters, 64-sample blocks")->Unit (benchmark::kMillisecond);

#include <benchmark/benchmark.h>

#include "BuiltBundle.h"
#include "ThreadClock.h"

#include "plugin/OrvoProcessor.h"
#include "tools/hostcheck/Lv2Host.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

/*  A host's patch:Set messages on every one of the instrument's own
    parameters, 16 each spread over 2^20 frames (about 22 s at 48 kHz), and a
    chord at frame 0: played through the built LV2 plug-in in the bare host
    as one run of 2^20 frames, beside the same messages at the same frames in
    runs of 512, in the same iteration. Each message moves its parameter a
    little from where it stands, so the instrument plays the same sound
    throughout. Goal: long_over_short 1.5 or less, the long run costing
    about what the short ones do (each message ramped from the run's start
    once, which wrote every parameter at every 8-sample step of the run).
    Figures are seconds of CPU per 2^20 frames. */
namespace
{
using bench::threadSeconds;
using hostcheck::Lv2Event;
using hostcheck::Lv2Host;

constexpr int totalFrames = 1 << 20, shortRun = 512, pointsEach = 16;

struct Message
{
    int frame;
    std::string parameterId;
    float value; // in the parameter's own units
};

std::vector<Message> messages()
{
    OrvoProcessor probe;
    std::vector<Message> list;
    const auto& parameters = probe.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        if (parameter == nullptr)
            continue;
        const auto centre = juce::jlimit (0.05f, 0.95f, parameter->getValue());
        for (int k = 0; k < pointsEach; ++k)
        {
            const auto frame = k * (totalFrames / pointsEach) + i * 7;
            const auto value = centre + (k % 2 == 0 ? 0.02f : -0.02f);
            list.push_back ({ frame, parameter->getParameterID().toStdString(), parameter->convertFrom0to1 (value) });
        }
    }
    return list;
}

/** One instance declared for runs of `runLength` frames plays the messages over 2^20 frames in such runs. */
struct Player
{
    std::unique_ptr<Lv2Host> host;
    std::vector<float> left = std::vector<float> ((size_t) totalFrames), right = std::vector<float> ((size_t) totalFrames);
    int runLength;

    explicit Player (int length) : runLength (length)
    {
        OrvoProcessor probe;
        probe.enableAllBuses();
        host = std::make_unique<Lv2Host> (bench::builtBundle (".lv2").getFullPathName().toStdString(), JucePlugin_LV2URI, 48000.0,
                                          runLength, probe.getTotalNumInputChannels(), probe.getTotalNumOutputChannels());
    }

    /** Seconds of CPU the plug-in's runs took; the host's writing of each run's sequence is not counted. */
    double play (const std::vector<Message>& list)
    {
        double seconds = 0.0;
        size_t next = 0;
        for (int done = 0; done < totalFrames; done += runLength)
        {
            std::vector<Lv2Event> run;
            if (done == 0)
                for (const std::uint8_t note : { 48, 55, 60, 64 })
                    run.push_back (Lv2Host::midi (0, { 0x90, note, 100 }));
            for (; next < list.size() && list[next].frame < done + runLength; ++next)
                run.push_back (host->patchSet (list[next].frame - done, list[next].parameterId, list[next].value));
            host->writeSequence (run);
            host->connectOutputs (left.data() + done, right.data() + done);
            const auto start = threadSeconds();
            host->runRaw ((std::uint32_t) runLength);
            seconds += threadSeconds() - start;
        }
        return seconds;
    }
};

void lv2PointsInOneLongRun (benchmark::State& state)
{
    auto list = messages();
    std::stable_sort (list.begin(), list.end(), [] (const Message& a, const Message& b) { return a.frame < b.frame; });
    double longSeconds = 0.0, shortSeconds = 0.0;
    for (auto _ : state)
    {
        Player longRun (totalFrames), shortRuns (shortRun);
        longSeconds += longRun.play (list);
        shortSeconds += shortRuns.play (list);
    }
    const auto iterations = (double) state.iterations();
    state.counters["messages"] = (double) list.size();
    state.counters["s_long_run"] = longSeconds / iterations;
    state.counters["s_runs_of_512"] = shortSeconds / iterations;
    state.counters["long_over_short"] = longSeconds / shortSeconds;
}
} // namespace

BENCHMARK (lv2PointsInOneLongRun)
    ->Name ("LV2 wrapper, 16 patch:Set messages on every parameter in one run of 2^20 frames against runs of 512")
    ->Unit (benchmark::kSecond)
    ->Iterations (1);

#include <benchmark/benchmark.h>

#include "BuiltBundle.h"
#include "ThreadClock.h"

#include "plugin/OrvoProcessor.h"
#include "tools/hostcheck/Lv2Host.h"

#include <algorithm>
#include <functional>
#include <vector>

/*  The LV2 wrapper reading a block's events: the built LV2 plug-in in the
    bare host, 512-sample blocks at 48 kHz each holding N controller
    messages spread over the block and a note-on at frame 0, the plug-in
    bypassed through its lv2:enabled port so that the block's time is the
    wrapper's reading of the sequence and not the instrument's handling of
    the messages. Each case is timed against another in the same run:

    - per event, 32,000 events in a block over 2,000 (goal 3 or less: the
      time per event does not grow with their number; it was quadratic,
      a block of 100,000 took over a minute);
    - per event, 32,000 events listed in reverse time order (a host breaking
      the contract, which the wrapper sorts) over the same in order (goal 3
      or less).

    Figures are microseconds per block. */
namespace
{
using bench::threadSeconds;

constexpr int blockSize = 512;

/** count controller messages over the block in time order (or in reverse), and a note-on at frame 0. */
std::vector<hostcheck::Lv2Event> controllerEvents (int count, bool reversed)
{
    std::vector<hostcheck::Lv2Event> events;
    events.push_back (hostcheck::Lv2Host::midi (0, { 0x90, 57, 110 }));
    for (int i = 0; i < count; ++i)
        events.push_back (hostcheck::Lv2Host::midi ((std::int64_t) i * blockSize / count, { 0xb0, 7, (std::uint8_t) (i % 128) }));
    if (reversed)
        std::reverse (events.begin(), events.end());
    return events;
}

/** The wrapper's audio ports: every bus of the instrument. */
std::pair<int, int> channels()
{
    OrvoProcessor probe;
    probe.enableAllBuses();
    return { probe.getTotalNumInputChannels(), probe.getTotalNumOutputChannels() };
}

struct Block
{
    hostcheck::Lv2Host host;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    int events = 0;

    Block (int count, bool reversed)
        : host (bench::builtBundle (".lv2").getFullPathName().toStdString(), JucePlugin_LV2URI, 48000.0, blockSize, channels().first, channels().second),
          events (count)
    {
        host.writeSequence (controllerEvents (count, reversed));
        host.runWritten (blockSize, left.data(), right.data(), false);
    }

    double seconds()
    {
        const auto start = threadSeconds();
        host.runWritten (blockSize, left.data(), right.data(), false);
        return threadSeconds() - start;
    }
};

void lv2EventsInABlock (benchmark::State& state)
{
    Block few (2000, false), many (32000, false), reversed (32000, true);
    double fewSeconds = 0.0, manySeconds = 0.0, reversedSeconds = 0.0;
    for (auto _ : state)
    {
        fewSeconds += few.seconds();
        manySeconds += many.seconds();
        reversedSeconds += reversed.seconds();
    }
    const auto blocks = (double) state.iterations();
    state.counters["us_2000"] = fewSeconds / blocks * 1e6;
    state.counters["us_32000"] = manySeconds / blocks * 1e6;
    state.counters["us_32000_reversed"] = reversedSeconds / blocks * 1e6;
    state.counters["per_event_ratio"] = (manySeconds / 32000.0) / (fewSeconds / 2000.0);
    state.counters["reversed_ratio"] = reversedSeconds / manySeconds;
}
} // namespace

BENCHMARK (lv2EventsInABlock)->Name ("LV2 wrapper, controller events in one 512-sample block")->Unit (benchmark::kMillisecond)->Iterations (20);

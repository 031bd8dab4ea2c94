#include <benchmark/benchmark.h>

#include "BuiltBundle.h"
#include "ThreadClock.h"

#include "tools/hostcheck/Vst3Host.h"

#include <string>
#include <vector>

/*  The built VST3 plug-in in the bare host, handed one block holding many
    note events: note-ons and note-offs in pairs, spread in time order over
    a 512-sample block. The wrapper turns the host's list into the block's
    MIDI buffer and the instrument plays it. Per event, a block of 32,000
    events over a block of 2,000 (events_ratio) shows whether an event's
    cost grows with the number of events in its block: the goal is 3 or
    less. Both are timed in the same run, since the machine is shared; each
    is followed by an empty block so the next starts from the same voices. */

namespace
{
using bench::threadSeconds;

constexpr int blockSize = 512;

/** Times a block of 2,000 and one of 32,000 by turns, each with its own
    function, and reports each one's cost per item and their ratio. */
template <typename TimeFew, typename TimeMany>
void reportPerItem (benchmark::State& state, TimeFew&& timeFew, TimeMany&& timeMany, const std::string& unit, double scale)
{
    double fewSeconds = 0.0, manySeconds = 0.0;
    for (auto _ : state)
    {
        fewSeconds += timeFew();
        manySeconds += timeMany();
    }
    const auto iterations = (double) state.iterations();
    state.counters[unit + "_2000"] = fewSeconds / iterations / 2000.0 * scale;
    state.counters[unit + "_32000"] = manySeconds / iterations / 32000.0 * scale;
}

hostcheck::Vst3Host::Block blockOf (int events)
{
    hostcheck::Vst3Host::Block block;
    block.numSamples = blockSize;
    block.notes.reserve ((size_t) events);
    for (int i = 0; i < events; ++i)
        block.notes.push_back ({ (int) ((long long) i * blockSize / events), 36 + (i / 2) % 60, i % 2 == 0 });
    return block;
}

void vst3EventsInOneBlock (benchmark::State& state)
{
    hostcheck::Vst3Host host (bench::builtBundle (".vst3").getFullPathName().toStdString());
    host.start (48000.0, blockSize);
    const auto few = blockOf (2000), many = blockOf (32000), none = blockOf (0);
    std::vector<float> left, right;

    const auto seconds = [&] (const hostcheck::Vst3Host::Block& block)
    {
        const auto start = threadSeconds();
        host.processBlock (block, left, right);
        const auto taken = threadSeconds() - start;
        host.processBlock (none, left, right);
        return taken;
    };

    reportPerItem (state, [&] { return seconds (few); }, [&] { return seconds (many); }, "ns_per_event", 1e9);
    state.counters["events_ratio"] = state.counters["ns_per_event_32000"] / state.counters["ns_per_event_2000"];
}

/*  A host sends MIDI controllers as points on the wrapper's controller
    parameters, one queue per parameter, so the points of a block interleave
    in time: the mod wheel, controller 74 and pitch bend on each of 16
    channels, the points spread evenly over a 512-sample block. Per point, a
    block of 32,000 over one of 2,000 (points_ratio): the goal is 3 or less. */
std::vector<hostcheck::HostQueue> controllerQueues (hostcheck::Vst3Host& host, int points)
{
    std::vector<hostcheck::HostQueue> queues;
    for (const int controller : { 1, 74, 129 }) // 129: the SDK's number of pitch bend
        for (int channel = 0; channel < 16; ++channel)
        {
            hostcheck::HostQueue queue;
            host.midiControllerAssignment (0, channel, controller, queue.tag);
            queues.push_back (queue);
        }
    for (int i = 0; i < points; ++i)
    {
        auto& queue = queues[(size_t) i % queues.size()];
        const auto n = (int) queue.points.size();
        queue.points.push_back ({ (int) ((long long) n * blockSize * (long long) queues.size() / points), (n % 128) / 127.0 });
    }
    return queues;
}

void vst3ControllerPointsInOneBlock (benchmark::State& state)
{
    hostcheck::Vst3Host host (bench::builtBundle (".vst3").getFullPathName().toStdString());
    const auto few = controllerQueues (host, 2000), many = controllerQueues (host, 32000);
    host.start (48000.0, blockSize);
    std::vector<float> left (blockSize), right (blockSize);

    const auto seconds = [&] (const std::vector<hostcheck::HostQueue>& queues)
    {
        const auto start = threadSeconds();
        host.process (blockSize, queues, {}, left.data(), right.data());
        const auto taken = threadSeconds() - start;
        host.process (blockSize, {}, {}, left.data(), right.data());
        return taken;
    };

    reportPerItem (state, [&] { return seconds (few); }, [&] { return seconds (many); }, "us_per_point", 1e6);
    state.counters["points_ratio"] = state.counters["us_per_point_32000"] / state.counters["us_per_point_2000"];
}
} // namespace

BENCHMARK (vst3EventsInOneBlock)->Name ("VST3 block of 32,000 note events over one of 2,000, per event")->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (vst3ControllerPointsInOneBlock)
    ->Name ("VST3 block of 32,000 MIDI controller points over one of 2,000, per point")
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);

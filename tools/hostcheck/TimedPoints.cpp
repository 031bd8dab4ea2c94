// Checks that a host's timed automation reaches the sound at its samples
// through the VST3 and LV2 wrappers. A bare host of each format plays the
// built plug-in: a note, then a cutoff ramp over a whole block (for LV2,
// whose patch:Set holds from its frame on, a step at its end), a step at
// sample 200, two parameters moving in one block, a flush call (VST3), a
// bypassed block with points and the way back, and (VST3) two queues of
// 10,000 points each, more than the instrument queues in a block, of which
// the block reaches only those the wrapper hands over. The same instrument
// in this process, given the same saved state, is handed the same points
// directly (hostParameterPoints before each block, each queue up to its
// first point placed at or past the block's end; the last value where the
// wrapper runs no block of it). The two renders must be identical to the bit; the
// step must first change the sound at its sample and the ramp inside its
// block (where keeping only the queue's last point would jump at its start);
// the plug-in must write none of the host's own points back to it and make
// no heap call from the automation blocks on.
//
// usage: orvo_timedpoints VST3 <bundle.vst3> | LV2 <bundle.lv2> <uri>

#include "AllocationWatch.h"
#include "Lv2Host.h"
#include "Vst3Host.h"

#include "plugin/OrvoProcessor.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

namespace
{
using hostcheck::HostQueue;
using Point = qv::hostautomation::TimedPoint;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int cutoffRampBlock = 4, stepBlock = 5, twoParameterBlock = 6, flushBlock = 8, bypassedBlock = 9,
              longBlock = 11;
constexpr int numBlocks = 13;

enum class Kind
{
    play,      // points handed to the instrument before its block
    flush,     // a call without audio: the last points apply (VST3 only)
    bypassed   // the block runs bypassed: the last points apply, then the bypassed block
};

struct Block
{
    Kind kind = Kind::play;
    std::vector<int> notes;
    std::vector<HostQueue> queues;   // values 0..1
};

/** The whole run. withoutStep drops the step at 200; lastPointOnly keeps only the ramp's last point. */
std::vector<Block> scenario (float cutoffNow, bool withFlush, bool withoutStep = false, bool lastPointOnly = false)
{
    std::vector<Block> blocks (numBlocks);
    blocks[0].notes = { 57 };
    blocks[cutoffRampBlock].queues = { { "f1cutoff", { { 0, cutoffNow }, { 511, 0.25 } } } };
    if (lastPointOnly)
        blocks[cutoffRampBlock].queues = { { "f1cutoff", { { 0, 0.25 } } } };
    if (! withoutStep)
        blocks[stepBlock].queues = { { "f1cutoff", { { 199, 0.25 }, { 200, 0.75 } } } };
    blocks[twoParameterBlock].queues = { { "f1cutoff", { { 0, 0.75 }, { 255, 0.4 }, { 511, 0.6 } } },
                                         { "f1res", { { 299, 0.0 }, { 300, 0.6 } } } };
    if (withFlush)
    {
        blocks[flushBlock].kind = Kind::flush;
        blocks[flushBlock].queues = { { "f1cutoff", { { 0, 0.5 }, { 7, 0.45 } } } };

        // 20000 points in all: more than the instrument queues in a block.
        HostQueue cutoff { "f1cutoff", {} }, resonance { "f1res", {} };
        for (int i = 0; i < 10000; ++i)
        {
            cutoff.points.push_back ({ i * blockSize / 10000, 0.65 - 0.3 * i / 9999.0 });
            resonance.points.push_back ({ i * blockSize / 10000, 0.6 - 0.4 * i / 9999.0 });
        }
        blocks[longBlock].queues = { cutoff, resonance };
    }
    blocks[bypassedBlock].kind = Kind::bypassed;
    blocks[bypassedBlock].queues = { { "f1cutoff", { { 0, 0.45 }, { 300, 0.3 } } } };
    blocks[bypassedBlock + 1].queues = { { "f1cutoff", { { 100, 0.65 } } } };
    return blocks;
}

/** The instrument's saved state with a low-pass filter in the voice, so the cutoff is heard. */
juce::MemoryBlock makeState()
{
    OrvoProcessor source;
    source.projectSeed.store (12345);
    auto* type = source.parameters.getParameter ("f1type");
    type->setValueNotifyingHost (type->convertTo0to1 (1.0f));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

struct Render
{
    std::vector<float> left, right;
    int refusedBatches = 0;
};

/** The same blocks played by the instrument itself, the points handed to it directly. */
Render renderDirectly (const std::vector<Block>& blocks, const juce::MemoryBlock& state, bool allBuses,
                       qv::hostautomation::Joining joining)
{
    OrvoProcessor processor;
    if (allBuses)
        processor.enableAllBuses();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    Render render;
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                     blockSize);
    std::vector<Point> points;
    for (const auto& block : blocks)
    {
        juce::MidiBuffer midi;
        for (const int note : block.notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        for (const auto& queue : block.queues)
        {
            auto& parameter = *processor.parameters.getParameter (queue.parameterId);
            points.clear();
            // The instrument places each point at least a sample after the
            // one before; what lies past the block's end is never reached.
            int placed = -1;
            for (const auto& p : queue.points)
            {
                if (placed >= blockSize)
                    break;
                points.push_back ({ p.sample, (float) p.value });
                placed = std::max (p.sample, placed + 1);
            }
            if (block.kind == Kind::play && processor.hostParameterPoints (parameter, points.data(), (int) points.size(), joining))
                continue;
            // Where no block plays them or the instrument refuses them, a wrapper applies the last point.
            render.refusedBatches += block.kind == Kind::play ? 1 : 0;
            if (parameter.getValue() != points.back().value)
                parameter.setValueNotifyingHost (points.back().value);
        }
        if (block.kind == Kind::flush)
            continue;
        buffer.clear();
        if (block.kind == Kind::bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        render.left.insert (render.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        render.right.insert (render.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }
    processor.releaseResources();
    return render;
}

long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return (long) i;
    return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
}

/** What the wrapper run measured. */
struct WrapperRun
{
    Render render;
    int echoed = 0;
    int heapCalls = 0;
};

/** Plays the blocks through a format's wrapper; play (block, left, right) runs one block and returns its echo count. */
template <typename PlayBlock>
WrapperRun renderThroughWrapper (const std::vector<Block>& blocks, const char* moduleMark, PlayBlock&& play)
{
    WrapperRun run;
    run.render.left.assign ((size_t) numBlocks * blockSize, 0.0f);
    run.render.right.assign ((size_t) numBlocks * blockSize, 0.0f);
    const auto modules = hostcheck::findLoadedModules (moduleMark);
    const auto loader = hostcheck::findLoadedModules ("ld-linux");
    hostcheck::takeWatchedRecords();
    size_t written = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        float* left = run.render.left.data() + written;
        float* right = run.render.right.data() + written;
        // The first blocks may size the instrument's working lists; automation starts after them.
        const bool watched = (int) b >= cutoffRampBlock;
        if (watched)
            hostcheck::beginWatch ((int) b);
        run.echoed += play (blocks[b], left, right);
        if (watched)
            hostcheck::endWatch();
        if (blocks[b].kind != Kind::flush)
            written += blockSize;
    }
    run.render.left.resize (written);
    run.render.right.resize (written);
    for (const auto& record : hostcheck::takeWatchedRecords())
        if (hostcheck::inAnyModule (record, modules) && ! hostcheck::inAnyModule (record, loader))
        {
            if (run.heapCalls++ == 0)
                for (const auto& line : hostcheck::describeStack (record))
                    std::cout << "    " << line << "\n";
        }
    if (hostcheck::watchOverflowed())
        ++run.heapCalls;
    return run;
}

/** The checks common to both formats; prints them and returns whether all passed. */
bool judge (const char* format, const WrapperRun& run, const juce::MemoryBlock& state,
            bool allBuses, float cutoffNow, bool withFlush, qv::hostautomation::Joining joining,
            std::function<void (std::vector<Block>&)> toInstrumentUnits)
{
    auto direct = scenario (cutoffNow, withFlush), noStep = scenario (cutoffNow, withFlush, true), lastOnly = scenario (cutoffNow, withFlush, false, true);
    for (auto* b : { &direct, &noStep, &lastOnly })
        toInstrumentUnits (*b);
    const auto reference = renderDirectly (direct, state, allBuses, joining);
    const auto withoutStep = renderDirectly (noStep, state, allBuses, joining);
    const auto lastPoint = renderDirectly (lastOnly, state, allBuses, joining);

    const long left = firstDifference (run.render.left, reference.left);
    const long right = firstDifference (run.render.right, reference.right);
    const long step = firstDifference (run.render.left, withoutStep.left);
    const long ramp = firstDifference (run.render.left, lastPoint.left);
    float peak = 0.0f;
    for (const float s : run.render.left)
        peak = std::max (peak, std::abs (s));

    const long stepAt = stepBlock * blockSize + 200;
    std::cout << format << ": " << run.render.left.size() / blockSize << " blocks, peak "
              << juce::Decibels::gainToDecibels (peak) << " dBFS; through the wrapper against directly: "
              << (left < 0 && right < 0 ? "identical" : "DIFFERENT from sample " + std::to_string (std::max (left, right)))
              << "; the step first heard at sample " << step << " (its point: " << stepAt << ")"
              << "; the ramp parts from a jump to its last point at sample " << ramp << " (its block: "
              << cutoffRampBlock * blockSize << ".." << (cutoffRampBlock + 1) * blockSize - 1 << ")"
              << "; batches refused: " << reference.refusedBatches
              << "; points echoed back: " << run.echoed << "; heap calls in the plug-in: " << run.heapCalls << "\n";

    return peak > 1.0e-3f && left < 0 && right < 0 && step == stepAt && reference.refusedBatches == 0
           && ramp >= cutoffRampBlock * blockSize && ramp < (cutoffRampBlock + 1) * blockSize
           && run.echoed == 0 && run.heapCalls == 0;
}

bool checkVst3 (const std::string& bundle, const juce::MemoryBlock& state)
{
    hostcheck::Vst3Host host (bundle);
    if (host.controllerParameterCount() == 0 || ! host.setState (state.getData(), state.getSize()))
    {
        std::cout << "VST3: the controller is not connected or the state was refused\n";
        return false;
    }
    host.start (sampleRate, blockSize);
    for (const char* id : { "f1cutoff", "f1res" })
        host.parameterTag (id);

    OrvoProcessor probe;
    probe.setStateInformation (state.getData(), (int) state.getSize());
    const float cutoffNow = probe.parameters.getParameter ("f1cutoff")->getValue();
    const auto blocks = scenario (cutoffNow, true);

    std::vector<HostQueue> queues;
    queues.reserve (8);
    auto run = renderThroughWrapper (blocks, ".vst3/", [&] (const Block& block, float* left, float* right)
    {
        queues = block.queues;
        // The host bypasses the plug-in through its bypass parameter, in the same list.
        const bool bypassToggles = block.kind == Kind::bypassed || &block == &blocks[bypassedBlock + 1];
        if (bypassToggles)
            queues.push_back ({ "bypass", { { 0, block.kind == Kind::bypassed ? 1.0 : 0.0 } } });
        return host.process (blockSize, queues, block.notes, left, right, block.kind == Kind::flush);
    });
    // A VST3 queue is a line drawn through its points.
    return judge ("VST3", run, state, false, cutoffNow, true, qv::hostautomation::Joining::lines, [] (std::vector<Block>&) {});
}

bool checkLv2 (const std::string& bundle, const std::string& uri, const juce::MemoryBlock& state)
{
    OrvoProcessor probe;
    probe.enableAllBuses();
    probe.setStateInformation (state.getData(), (int) state.getSize());
    const float cutoffNow = probe.parameters.getParameter ("f1cutoff")->getValue();

    hostcheck::Lv2Host host (bundle, uri, sampleRate, blockSize, probe.getTotalNumInputChannels(),
                             probe.getTotalNumOutputChannels());
    if (! host.restoreState (state.getData(), state.getSize()))
    {
        std::cout << "LV2: the state was refused\n";
        return false;
    }

    // A session whose StateString declares more bytes than its text carries
    // made the wrapper's decoder throw std::bad_alloc ("-1.") or allocate
    // gigabytes: it is refused, and the plug-in plays on as the state above
    // left it, which the run below is judged against.
    for (const char* hostile : { "-1.", "-1.AAAA", "9999999999.AAAA" })
    {
        if (host.restoreStateString (hostile))
        {
            std::cout << "LV2: a StateString of \"" << hostile << "\" was taken\n";
            return false;
        }
    }

    // An LV2 host speaks in the parameter's own units; the instrument hears them back as 0..1.
    auto blocks = scenario (cutoffNow, false);
    for (auto& block : blocks)
        for (auto& queue : block.queues)
            for (auto& point : queue.points)
                point.value = probe.parameters.getParameter (queue.parameterId)->convertFrom0to1 ((float) point.value);
    const auto toInstrumentUnits = [&] (std::vector<Block>& direct)
    {
        for (auto& block : direct)
            for (auto& queue : block.queues)
                for (auto& point : queue.points)
                {
                    auto* parameter = probe.parameters.getParameter (queue.parameterId);
                    point.value = parameter->convertTo0to1 (parameter->convertFrom0to1 ((float) point.value));
                }
    };

    auto run = renderThroughWrapper (blocks, ".lv2/", [&] (const Block& block, float* left, float* right)
    {
        return host.run (blockSize, block.queues, block.notes, left, right, block.kind != Kind::bypassed);
    });
    // An LV2 patch:Set holds from its frame on.
    return judge ("LV2", run, state, true, cutoffNow, false, qv::hostautomation::Joining::steps, toInstrumentUnits);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String format (argc > 1 ? argv[1] : "");
    if (! ((format == "VST3" && argc == 3) || (format == "LV2" && argc == 4)))
    {
        std::cerr << "usage: orvo_timedpoints VST3 <bundle.vst3> | LV2 <bundle.lv2> <uri>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    hostcheck::prepareAllocationWatch();
    try
    {
        const auto state = makeState();
        const bool passed = format == "VST3" ? checkVst3 (argv[2], state) : checkLv2 (argv[2], argv[3], state);
        std::cout << "timed automation through the " << format << " wrapper: " << (passed ? "passed" : "FAILED") << "\n";
        return passed ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cout << format << ": " << e.what() << "\n";
        return 1;
    }
}

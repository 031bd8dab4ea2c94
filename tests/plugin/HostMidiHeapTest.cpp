#include <gtest/gtest.h>

#include "Product.h"
#include "plugin/HostileChunks.h"
#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "tools/hostcheck/Lv2Host.h"
#include "tools/hostcheck/Vst3Host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace host_midi_heap_test
{

/*  MIDI a host hands the built plug-ins that the instrument does not play
    (system exclusives) or plays from a flood (controllers as VST3 parameter
    points) takes nothing from the heap on the audio thread, and a note
    beside it still plays as it would alone. Each host's own work is done
    before the watched call, so every heap call counted is the plug-in's. */

namespace
{
using hostcheck::HostQueue;
using hostcheck::Lv2Event;
using hostcheck::Lv2Host;
using hostcheck::Vst3Host;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The lengths of system exclusive a host may send: within the framework's
    inline room and just past it, long, and past what a buffered event holds. */
const std::vector<int> sysExLengths { 6, 8, 9, 256, 4096, 65536 };

/** A system exclusive of `length` bytes, its start and end bytes included
    where `framed` (as LV2 carries it; VST3 carries the bytes between them). */
std::vector<std::uint8_t> sysEx (int length, bool framed)
{
    std::vector<std::uint8_t> bytes ((size_t) length);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (std::uint8_t) (i % 0x7f);
    bytes[0] = 0x7d; // non-commercial: no instrument's own
    if (framed)
    {
        bytes.front() = 0xf0;
        bytes.back() = 0xf7;
    }
    return bytes;
}

juce::File builtLv2Bundle()
{
    const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("OrvoPL7_artefacts");
    for (const auto& found : artefacts.findChildFiles (juce::File::findDirectories, true, juce::String (product::name) + ".lv2"))
        return found;
    return {};
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::isfinite (s) ? std::max (peak, std::abs (s)) : 1.0e9f;
    return peak;
}

struct Heap
{
    std::size_t calls = 0;
};

/** The instrument's state with a fixed seed: two instances given it play a note alike. */
const juce::MemoryBlock& seededState()
{
    static const auto state = []
    {
        OrvoProcessor source;
        source.projectSeed.store (0x5EED1234u);
        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        return saved;
    }();
    return state;
}

std::unique_ptr<Vst3Host> seededVst3Host()
{
    auto host = std::make_unique<Vst3Host> (hostilechunks::builtBundle().getFullPathName().toStdString());
    EXPECT_TRUE (host->setState (seededState().getData(), seededState().getSize()));
    return host;
}

/** A fresh VST3 instance plays a note at sample 0 beside `data`, then a quiet
    block; the heap calls of the process calls alone, and both blocks' left channel. */
std::vector<float> vst3NoteBeside (const std::vector<Vst3Host::Block::Data>& data, Heap& heap)
{
    const auto instance = seededVst3Host();
    auto& host = *instance;
    host.start (rate, blockSize);
    std::vector<float> played, left, right;
    for (int b = 0; b < 2; ++b)
    {
        Vst3Host::Block block;
        block.numSamples = blockSize;
        if (b == 0)
        {
            block.notes = { { 0, 57, true } };
            block.data = data;
        }
        host.prepareBlock (block);
        {
            testsupport::AllocationCounter counter;
            EXPECT_TRUE (host.processPrepared());
            heap.calls += counter.allocations() + counter.deallocations();
        }
        host.preparedOutputs (left, right);
        played.insert (played.end(), left.begin(), left.end());
    }
    return played;
}

/** The same in the LV2 bundle: the note and the events at frame 0 in one run, then a quiet run. */
std::vector<float> lv2NoteBeside (const std::vector<Lv2Event>& events, Heap& heap)
{
    OrvoProcessor probe;
    probe.enableAllBuses();
    Lv2Host host (builtLv2Bundle().getFullPathName().toStdString(), JucePlugin_LV2URI, rate, blockSize,
                  probe.getTotalNumInputChannels(), probe.getTotalNumOutputChannels());
    EXPECT_TRUE (host.restoreState (seededState().getData(), seededState().getSize()));
    std::vector<float> played, left (blockSize), right (blockSize);
    for (int b = 0; b < 2; ++b)
    {
        auto run = b == 0 ? events : std::vector<Lv2Event> {};
        if (b == 0)
            run.push_back (Lv2Host::midi (0, { 0x90, 57, 110 }));
        host.writeSequence (run);
        host.connectOutputs (left.data(), right.data());
        {
            testsupport::AllocationCounter counter;
            host.runRaw (blockSize);
            heap.calls += counter.allocations() + counter.deallocations();
        }
        played.insert (played.end(), left.begin(), left.end());
    }
    return played;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 1.0e9f;
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::isfinite (a[i] - b[i]) ? std::abs (a[i] - b[i]) : 1.0e9f);
    return worst;
}

class HostMidiHeap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hostilechunks::builtBundle().isDirectory()) << "no built VST3 bundle beside the test program";
        ASSERT_TRUE (builtLv2Bundle().isDirectory()) << "no built LV2 bundle beside the test program";
    }
};
} // namespace

// A system exclusive of any length is no heap call in either format, and the
// note beside it sounds as it does alone (the instrument plays none of it).
TEST_F (HostMidiHeap, SystemExclusiveOfAnyLengthTakesNothingFromTheHeapInEitherFormat)
{
    // The framework's debug build registers a leak counter for each kind of
    // object the first time the process makes one, an exit handler taken from
    // the heap once; the first runs of each format, before any is counted,
    // make what the formats' runs make.
    Heap warmUp;
    vst3NoteBeside ({}, warmUp);
    lv2NoteBeside ({}, warmUp);

    Heap vst3Alone, lv2Alone;
    const auto vst3Reference = vst3NoteBeside ({}, vst3Alone);
    const auto lv2Reference = lv2NoteBeside ({}, lv2Alone);
    ASSERT_EQ (vst3Alone.calls, 0u) << "a note alone took from the heap";
    ASSERT_EQ (lv2Alone.calls, 0u) << "a note alone took from the heap";
    ASSERT_GT (peakOf (vst3Reference), 0.01f);
    ASSERT_GT (peakOf (lv2Reference), 0.01f);

    for (const int length : sysExLengths)
    {
        SCOPED_TRACE ("a system exclusive of " + std::to_string (length) + " bytes");
        const auto bare = sysEx (length, false);
        Heap vst3;
        const auto vst3Played = vst3NoteBeside ({ { bare.data(), (std::uint32_t) bare.size() } }, vst3);
        EXPECT_EQ (vst3.calls, 0u) << "VST3 took from the heap";
        EXPECT_LE (largestDifference (vst3Played, vst3Reference), 1.0e-6f) << "VST3's note sounds other than alone";

        Heap lv2;
        const auto lv2Played = lv2NoteBeside ({ Lv2Host::midi (0, sysEx (length, true)) }, lv2);
        EXPECT_EQ (lv2.calls, 0u) << "LV2 took from the heap";
        EXPECT_LE (largestDifference (lv2Played, lv2Reference), 1.0e-6f) << "LV2's note sounds other than alone";
    }
}

// 32,000 controller points in one block, as a VST3 host sends controllers:
// pitch bend on all 16 channels, each queue's points in time order and
// interleaved with the others'. No heap call; and at one sample the points
// keep the host's order, queue after queue: the bend up that channel 1 sends
// at sample 256 is followed there by channel 2's centre, so the bend ends
// centred and the note sounds as it does with no points at all.
TEST_F (HostMidiHeap, ThirtyTwoThousandControllerPointsTakeNoHeapAndKeepTheHostsOrderAtOneSample)
{
    constexpr int channels = 16, pointsPerQueue = 2000;
    constexpr int pitchBend = 129; // the SDK's controller number of pitch bend

    const auto play = [] (bool withPoints, Heap& heap)
    {
        const auto instance = seededVst3Host();
        auto& host = *instance;
        std::vector<HostQueue> queues;
        for (int channel = 0; channel < channels && withPoints; ++channel)
        {
            HostQueue queue;
            EXPECT_TRUE (host.midiControllerAssignment (0, channel, pitchBend, queue.tag));
            for (int i = 0; i < pointsPerQueue; ++i)
            {
                const int sample = i * blockSize / pointsPerQueue;
                queue.points.push_back ({ sample, channel == 0 && sample == 256 ? 1.0 : 0.5 });
            }
            queues.push_back (queue);
        }

        host.start (rate, blockSize);
        std::vector<float> played, left (blockSize), right (blockSize);
        const std::vector<HostQueue> noQueues;
        const std::vector<int> note { 57 }, noNotes;
        for (int b = 0; b < 3; ++b)
        {
            const auto& blockQueues = b == 1 ? queues : noQueues;
            const auto& blockNotes = b == 0 ? note : noNotes;
            {
                testsupport::AllocationCounter counter;
                host.process (blockSize, blockQueues, blockNotes, left.data(), right.data());
                heap.calls += counter.allocations() + counter.deallocations();
            }
            played.insert (played.end(), left.begin(), left.end());
        }
        return played;
    };

    Heap alone, flooded;
    const auto reference = play (false, alone);
    const auto played = play (true, flooded);
    ASSERT_GT (peakOf (reference), 0.01f);
    EXPECT_EQ (flooded.calls, 0u) << "the plug-in took from the heap for the controller points";
    EXPECT_LE (largestDifference (played, reference), 1.0e-4f * peakOf (reference))
        << "the bend did not end centred: the points at one sample lost the host's order";
}

// The on-screen keyboard's keys join a block that holds a system exclusive
// without a heap call: the key clicked between blocks sounds.
TEST (HostMidiHeapProcessor, AKeyClickedOnScreenPlaysInABlockHoldingASystemExclusive)
{
    OrvoProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto bytes = sysEx (4096, true);
    midi.ensureSize (8192);

    float peak = 0.0f;
    std::size_t heapCalls = 0;
    processor.keyboardState.noteOn (1, 57, 0.9f);
    for (int b = 0; b < 4; ++b)
    {
        midi.clear();
        midi.addEvent (bytes.data(), (int) bytes.size(), 0);
        {
            testsupport::AllocationCounter counter;
            processor.processBlock (buffer, midi);
            heapCalls += counter.allocations() + counter.deallocations();
        }
        peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
    }
    EXPECT_EQ (heapCalls, 0u);
    EXPECT_GT (peak, 0.01f) << "the key clicked on screen is silent";
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 57));
}

} // namespace host_midi_heap_test

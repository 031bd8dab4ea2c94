// A host that stops and starts processing without deactivating the plug-in
// calls reset() between two blocks, often on the audio thread itself. The
// reset must clear every voice and effect there and then, in place: no
// preparation on the audio thread, so no heap call and no lock.

#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <cmath>
#include <thread>

namespace host_reset_test
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void set (OrvoProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}
} // namespace

TEST (HostReset, AResetBetweenBlocksSilencesEverythingWithoutHeapOrLock)
{
    OrvoProcessor processor;
    // Every effect on, with the longest tails: the delay repeats through its
    // pitch transform and its prism, the reverb is large.
    for (const char* id : { "htOn", "trOn", "chOn", "flOn", "dlOn", "rvOn" })
        set (processor, id, 1.0f);
    set (processor, "dlTransform", 1.0f);
    set (processor, "dlPrism", 0.7f);
    set (processor, "dlFeedback", 0.8f);
    set (processor, "live", 0.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const int preparations = processor.getPreparationCount();

    float peakBeforeReset = 0.0f, peakAfterReset = 0.0f;
    std::size_t heapCalls = 0, plainBlockLocks = 0, resetBlockLocks = 0;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 60; ++b)
        {
            buffer.clear();
            midi.clear();
            if (b % 10 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b / 10, (juce::uint8) 110), 0);
            if (b % 10 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + b / 10), 0);
            processor.processBlock (buffer, midi);
        }
        buffer.clear();
        midi.clear();
        {
            testsupport::LockCounter locks;
            processor.processBlock (buffer, midi);
            plainBlockLocks = locks.locks();
        }
        peakBeforeReset = peakOf (buffer);

        // Two resets before the block: one clear.
        buffer.clear();
        {
            testsupport::AllocationCounter heap;
            testsupport::LockCounter locks;
            processor.reset();
            processor.reset();
            processor.processBlock (buffer, midi);
            heapCalls = heap.allocations() + heap.deallocations();
            resetBlockLocks = locks.locks();
        }
        peakAfterReset = peakOf (buffer);
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            peakAfterReset = std::max (peakAfterReset, peakOf (buffer));
        }
    });
    audio.join();

    EXPECT_GT (peakBeforeReset, 1e-3f) << "the strings and the effects' tails were sounding";
    EXPECT_LT (peakAfterReset, 1e-6f) << "nothing sounds after the reset";
    EXPECT_EQ (heapCalls, 0u);
    EXPECT_EQ (resetBlockLocks, plainBlockLocks) << "the reset took a lock";
    EXPECT_EQ (processor.getPreparationCount(), preparations) << "the reset prepared on the audio thread";
}

} // namespace host_reset_test

#include <gtest/gtest.h>

#include "engine/OrvoProcessor.h"

namespace
{
void setParameter (OrvoProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void prepare (OrvoProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}
} // namespace

TEST (BlockLoop, LatencyIsTheLookAheadOutsideLiveAndNothingInLive)
{
    struct Case
    {
        double sampleRate;
        bool live;
        int limiterShare;
    };
    const Case cases[] = {
        { 48000.0, true, 0 }, { 48000.0, false, 48 }, { 44100.0, false, 44 }, { 96000.0, false, 96 },
    };
    for (const auto& c : cases)
    {
        OrvoProcessor processor;
        setParameter (processor, "live", c.live ? 1.0f : 0.0f);
        prepare (processor, c.sampleRate, 256);
        const int chain = c.live ? 0 : processor.fxChain.getLatencySamples();
        EXPECT_EQ (processor.getLatencySamples(), chain + c.limiterShare) << c.sampleRate << " live " << c.live;
    }
}

TEST (BlockLoop, ALiveSwitchReportsTheNewLatencyFromTheMessageThread)
{
    OrvoProcessor processor;
    prepare (processor, 48000.0, 256);
    ASSERT_EQ (processor.getLatencySamples(), 0);

    setParameter (processor, "live", 0.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getLatencySamples(), 0); // not before the message thread ran

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.getLatencySamples(), processor.fxChain.getLatencySamples() + 48);
}

TEST (BlockLoop, AZeroLengthBlockPublishesAndLeavesTheBuffersAlone)
{
    OrvoProcessor processor;
    prepare (processor, 48000.0, 64);
    processor.keyboardState.noteOn (1, 60, 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 0);
    processor.processBlock (empty, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor.outputPeak[0].load(), 0.0f);
    EXPECT_EQ (processor.outputPeak[1].load(), 0.0f);
}

// The instrument driven the way the VST3 wrapper drives it. The wrapper
// listens to the processor; before each block it hands the host's parameter
// changes over with setValueNotifyingHost on the audio thread (inside its
// parameter-change callback, where it ignores its own notification), and the
// host's controllers, bends and pressure arrive in the block's MIDI. Before
// playing, a VST3 host stops processing (a reset), releases and prepares
// again. Nothing on that path may touch the heap.

#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "support/BusyMidi.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace wrapper_driven_test
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Stands for the wrapper's edit controller, which listens to every parameter change. */
struct WrapperListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> changes { 0 };
};

juce::ValueTree mappingOf (int channel, int cc, const char* id)
{
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    mappings.appendChild (juce::ValueTree ("MAPPING", { { "channel", channel }, { "cc", cc }, { "param", id } }), nullptr);
    return mappings;
}
} // namespace

TEST (WrapperDriven, MovingEveryParameterUnderBusyMidiNeverTouchesTheHeap)
{
    OrvoProcessor processor;
    WrapperListener wrapper;
    processor.addListener (&wrapper);
    // A learned controller writes its parameter from inside the block.
    processor.midiLearn.restoreFrom (mappingOf (1, 74, "level"));

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.reset();
    processor.releaseResources();
    processor.prepareToPlay (sampleRate, blockSize);

    // Four parameters move every block, every automatable one in turn; LIVE
    // and the limiter are the player's switches, not the host's.
    std::vector<juce::AudioProcessorParameter*> moved;
    for (auto* parameter : processor.getParameters())
        if (parameter->isAutomatable())
            moved.push_back (parameter);
    ASSERT_GT (moved.size(), 100u);
    const int blocks = (int) (moved.size() / 4) * 2 + 16;

    // After the sweep every effect plays, the delay through each of its
    // transforms with its prism split both ways, while the other parameters
    // keep moving: the spectral splitters run their transforms then.
    const juce::StringArray effectSwitches { "htOn", "trOn", "chOn", "flOn", "dlOn", "rvOn" };
    std::vector<juce::AudioProcessorParameter*> movedWhileEffectsPlay;
    for (auto* parameter : moved)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged != nullptr ? ranged->paramID : juce::String();
        if (! effectSwitches.contains (id) && id != "dlTransform" && id != "dlPrism")
            movedWhileEffectsPlay.push_back (parameter);
    }
    auto* transform = processor.parameters.getParameter ("dlTransform");
    auto* prism = processor.parameters.getParameter ("dlPrism");
    constexpr int transforms = 5, blocksPerSetting = 6;
    const int effectBlocks = transforms * 2 * blocksPerSetting;

    std::vector<int> allocatingBlocks;
    std::size_t allocations = 0, releases = 0;
    std::thread audio ([&]
    {
        // The wrapper's buffer: input and sidechain, the first two channels written back.
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (int b = 0; b < blocks + effectBlocks; ++b)
        {
            midi.clear();
            testsupport::fillBusyMidi (midi, b, blockSize);
            for (int channel = 0; channel < 4; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.1f * std::sin (0.01f * (float) (b * blockSize + i + channel)));

            const bool effectsPlay = b >= blocks;
            const auto& movedNow = effectsPlay ? movedWhileEffectsPlay : moved;
            testsupport::AllocationCounter counter;
            if (effectsPlay)
            {
                const int setting = (b - blocks) / blocksPerSetting;
                for (const auto& id : effectSwitches)
                    if (auto* on = processor.parameters.getParameter (id); on->getValue() != 1.0f)
                        on->setValueNotifyingHost (1.0f);
                const float transformValue = transform->convertTo0to1 ((float) (setting % transforms));
                if (transform->getValue() != transformValue)
                    transform->setValueNotifyingHost (transformValue);
                const float prismValue = setting / transforms == 0 ? 0.85f : 0.15f; // +70 % and -70 %
                if (prism->getValue() != prismValue)
                    prism->setValueNotifyingHost (prismValue);
            }
            for (int k = 0; k < 4; ++k)
            {
                auto* parameter = movedNow[(size_t) (b * 4 + k) % movedNow.size()];
                // The host's values sweep each parameter's whole range over the run.
                const float value = 0.5f + 0.5f * std::sin ((float) b * 0.11f + (float) k);
                if (parameter->getValue() != value)
                    parameter->setValueNotifyingHost (value);
            }
            processor.processBlock (buffer, midi);
            if (counter.allocations() + counter.deallocations() > 0 && allocatingBlocks.size() < 8)
                allocatingBlocks.push_back (b);
            allocations += counter.allocations();
            releases += counter.deallocations();
        }
    });
    audio.join();
    processor.removeListener (&wrapper);

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (releases, 0u);
    for (const int b : allocatingBlocks)
    {
        const auto& movedThen = b >= blocks ? movedWhileEffectsPlay : moved;
        juce::StringArray names;
        for (int k = 0; k < 4; ++k)
            names.add (movedThen[(size_t) (b * 4 + k) % movedThen.size()]->getName (40));
        ADD_FAILURE() << "block " << b << (b >= blocks ? " (every effect playing)" : "") << " touched the heap, moving "
                      << names.joinIntoString (", ");
    }
    EXPECT_GT (wrapper.changes.load(), blocks);
}

} // namespace wrapper_driven_test

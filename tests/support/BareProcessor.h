#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
/** A processor that does nothing, for tests that need a parameter tree of
    their own without the whole instrument around it. It needs nothing but
    the framework, so the editor's floor (tools/panelhost/floor), built on its
    own, stands on it too. */
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor() = default;

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

protected:
    explicit BareProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}
};
} // namespace testsupport

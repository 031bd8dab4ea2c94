#pragma once

#include "JuceIncludes.h"
#include "params/Builder.h"

/** A bare processor holding a parameter tree built from a builder, so
    framework tests see a few parameters rather than the whole instrument. */
class SmallParameterTree : public juce::AudioProcessor
{
public:
    explicit SmallParameterTree (qv::params::Builder& builder)
        : tree (*this, nullptr, "Small", builder.toLayout())
    {
    }

    juce::AudioProcessorValueTreeState tree;

    const juce::String getName() const override { return "Small"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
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
};

#pragma once

#include "JuceIncludes.h"

class OrvoProcessor;

/** The instrument's editor window. */
class OrvoEditor : public juce::AudioProcessorEditor
{
public:
    explicit OrvoEditor (OrvoProcessor&);
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoEditor)
};

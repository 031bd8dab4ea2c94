#pragma once

#include "JuceIncludes.h"

namespace qv
{
/** Controller mappings read by the audio thread through a lock-free table. */
class MidiLearn
{
public:
    MidiLearn (juce::AudioProcessor&, juce::AudioProcessorValueTreeState&, const juce::String& productName)
        : product (productName) {}

private:
    juce::String product;
};
} // namespace qv

#include "engine/OrvoProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout OrvoProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto notAutomatable = juce::AudioParameterBoolAttributes().withAutomatable (false);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "limiter", 1 }, "Limiter", true, notAutomatable));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "live", 1 }, "Live", true, notAutomatable));
    return layout;
}

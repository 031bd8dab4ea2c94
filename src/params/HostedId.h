#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::params
{
/** The id a parameter was made with; empty for one a host or the framework
    adds without an id of ours. */
inline juce::String hostedIdOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return withId->getParameterID();
    return {};
}
} // namespace qv::params

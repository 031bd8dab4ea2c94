#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::params
{
/*  JUCE's choice and on/off parameters store whatever 0..1 value a host
    hands them: NaN passes their clamp and reaches the raw value the engine
    reads as a choice index. These two ignore a value that is not finite, as
    every continuous parameter of ours does, and are otherwise JUCE's own
    classes, so attachments and wrappers treat them as before. */
class FiniteChoice : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue (float newValue) override;
};

class FiniteBool : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    void setValue (float newValue) override;
};
} // namespace qv::params

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::params
{
/** Every parameter of the instrument, in its stored order. */
juce::AudioProcessorValueTreeState::ParameterLayout createInstrumentLayout();
} // namespace qv::params

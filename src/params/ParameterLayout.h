#pragma once

#include "JuceIncludes.h"

namespace qv::params
{
/** Every parameter of the instrument, in its stored order. */
juce::AudioProcessorValueTreeState::ParameterLayout createInstrumentLayout();
} // namespace qv::params

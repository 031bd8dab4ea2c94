#pragma once

#include "JuceIncludes.h"

namespace qv::filters
{
/** The bound parameter values of the two voice filters and their stages. */
struct Parameters
{
    void attach (juce::AudioProcessorValueTreeState&) {}
};
} // namespace qv::filters

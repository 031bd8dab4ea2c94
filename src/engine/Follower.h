#pragma once

#include "JuceIncludes.h"

namespace qv::follower
{
/** The bound parameter values of one envelope follower. */
struct Parameters
{
    void attach (juce::AudioProcessorValueTreeState&, int) {}
};

/** One envelope follower of the external input. */
class Detector
{
public:
    void prepare (double) {}
};
} // namespace qv::follower

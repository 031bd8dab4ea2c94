#pragma once

#include "JuceIncludes.h"

namespace qv::envelope
{
/** The bound parameter values of one modulation envelope. */
struct Parameters
{
    void attach (juce::AudioProcessorValueTreeState&, int) {}
};

/** One free-running envelope that follows the host timeline. */
class FreeRunner
{
public:
    void prepare (double) {}
};

/** The newest voice's envelope readout, published by the audio thread. */
struct Telemetry
{
    std::atomic<bool> sounding { false };
    std::atomic<float> secondsSinceStart { 0.0f };
    std::atomic<float> secondsSinceRelease { -1.0f };
    std::array<std::atomic<float>, 4> levels {};
};
} // namespace qv::envelope

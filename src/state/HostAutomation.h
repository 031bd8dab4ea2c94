#pragma once

#include "JuceIncludes.h"

namespace qv
{
namespace hostautomation
{
/** One automation point from a host: its sample offset in the block and its 0..1 value. */
struct TimedPoint
{
    int sampleOffset = 0;
    float value = 0.0f;
};

/** What a host adapter calls to hand the processor timed automation points. */
class Receiver
{
public:
    virtual ~Receiver() = default;
    virtual void hostParameterPoints (juce::AudioProcessorParameter& parameter,
                                      const TimedPoint* points, int count) = 0;
};
} // namespace hostautomation

/** Queues a host's timed automation points and applies them on the audio thread. */
class HostAutomation
{
public:
    void add (juce::AudioProcessorParameter&, const hostautomation::TimedPoint*, int) {}
};
} // namespace qv

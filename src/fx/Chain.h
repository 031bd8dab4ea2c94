#pragma once

#include "JuceIncludes.h"

namespace qv::fx
{
/** The effect parameter value pointers, bound by id. */
struct Parameters
{
    void attach (juce::AudioProcessorValueTreeState&) {}
};

/** The per-sample values of the effect destinations of the matrix. */
struct Modulation
{
};

/** What the processor hands the effects chain with each sub-block. */
struct Context
{
    double sampleRate = 48000.0;
    double bpm = 120.0;
};

/** The six global effects in a user-set order. */
class Chain
{
public:
    void prepare (double, int) {}
    int getLatencySamples() const { return 0; }
};
} // namespace qv::fx

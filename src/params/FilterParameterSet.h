#pragma once

#include "params/Builder.h"

namespace qv::filters
{
/** The default types (choice indices) and cutoffs (Hz) of the two filters. */
struct Defaults
{
    int filter1Type = 1;
    int filter2Type = 0;
    float filter1Cutoff = 20000.0f;
    float filter2Cutoff = 2000.0f;
};

/** The filter type texts in index order. */
juce::StringArray typeNames();

/** Adds the 17 parameters of the two voice filters: type, cutoff,
    resonance, drive and morph of filter 1, then of filter 2 (ids "f" + N +
    suffix), then routing, balance, external input and the character stage. */
void addParameters (qv::params::Builder& builder, const Defaults& defaults);
} // namespace qv::filters

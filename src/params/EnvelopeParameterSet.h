#pragma once

#include "params/Builder.h"

namespace qv::envelope
{
/** The defaults of one modulation envelope's parameters. */
struct Defaults
{
    int mode = 5;
    float delay = 0.0f;
    float attack = 0.5f;
    float hold = 0.5f;
    float decay = 0.5f;
    float sustain = 0.5f;
    float release = 0.5f;
    float off = 0.5f;
    int delayDivision = 0;
    int attackDivision = 9;
    int holdDivision = 9;
    int decayDivision = 9;
    int releaseDivision = 6;
    int offDivision = 9;
    bool loop = true;
};

/** The envelope mode texts in index order. */
juce::StringArray modeNames();

/** Adds 20 parameters for each of envelopes 1..count, envelope by envelope;
    ids are "env" + N + suffix, names "Env " + N + " " + label. */
void addParameters (qv::params::Builder& builder, int count,
                    const std::function<Defaults (int envelopeIndex)>& defaultsFor);

/** The same defaults for every envelope. */
void addParameters (qv::params::Builder& builder, int count, const Defaults& defaults);
} // namespace qv::envelope

#pragma once

#include "params/Builder.h"

namespace qv::fx
{
/** The stereo phase texts of the harmonic tremolo. */
juce::StringArray stereoPhaseNames();

/** The stereo texts of the tremolo: phase offsets, then rate ratios. */
juce::StringArray tremoloStereoNames();

/** Adds the 82 parameters of the six effects in their layout order:
    harmonic tremolo, tremolo (its 16 steps between the trapezoid stages and
    the depth), chorus, flanger, delay, reverb. */
void addParameters (qv::params::Builder& builder);
} // namespace qv::fx

#pragma once

#include <juce_core/juce_core.h>

namespace qv::params
{
/** Value readouts: a real value as the short text with its unit that hosts
    and value boxes show. Whole numbers round half to even; decimals use fixed
    notation; a value scaled for display (x100, x1000, /1000) is scaled in
    32-bit float first, so the text agrees with the float the engine holds.
    Every readout ignores the maximum length: hosts cut texts themselves. */

// Shared readouts.
juce::String percentText (float v, int maximumLength = 0);         // 50%
juce::String bipolarPercentText (float v, int maximumLength = 0);  // -40%, 0%, +25%
juce::String millisecondsText (float ms, int maximumLength = 0);   // 2.5 ms, 375 ms
juce::String secondsText (float s, int maximumLength = 0);         // 300 ms, 4.00 s
juce::String decibelsText (float v, int maximumLength = 0);        // -10.0 dB
juce::String panText (float v, int maximumLength = 0);             // C, L35, R100
juce::String twoDecimals (float v, int maximumLength = 0);         // 0.50

// Readouts that only some parameter sets use.
juce::String centsText (float v, int maximumLength = 0);            // 12.0 ct
juce::String wholeCentsText (float v, int maximumLength = 0);       // 25 ct
juce::String hertzText (float v, int maximumLength = 0);            // 5.50 Hz
juce::String rateText (float v, int maximumLength = 0);             // 4.00 Hz, 12.5 Hz
juce::String frequencyText (float v, int maximumLength = 0);        // 632 Hz, 1.00 kHz
juce::String followerTimeText (float s, int maximumLength = 0);     // 5.0 ms, 150 ms, 1.20 s
juce::String signedSemitonesText (float v, int maximumLength = 0);  // +7.00 st
juce::String signedHertzText (float v, int maximumLength = 0);      // +50.0 Hz
juce::String signedWholeSemitonesText (float v, int maximumLength = 0); // +12 st

/** A value with a fixed number of decimals, rounded as printf rounds. */
juce::String fixedDecimals (double v, int decimals);
} // namespace qv::params

/*
 * Prints real values as display texts. fixedDecimals prints with printf's "%.*f", and whole rounds
 * through roundToInt. Readouts that scale for display multiply in float before rounding, so
 * secondsText prints 0.3 as "300 ms" and 1.2 as "1.20 s".
 */
#include "params/Readouts.h"

namespace qv::params
{
juce::String fixedDecimals (double v, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, v);
    return juce::String (text);
}

namespace
{
juce::String whole (float v) { return juce::String (juce::roundToInt ((double) v)); }
// Only a positive value gets "+"; a negative value's "-" comes from the number itself, and zero
// gets no sign.
juce::String plusWhenPositive (float v) { return v > 0.0f ? "+" : ""; }
} // namespace

juce::String percentText (float v, int)
{
    return whole (v * 100.0f) + "%";
}

juce::String bipolarPercentText (float v, int)
{
    // The sign follows the rounded number, so 0.004 prints "0%" without "+". signedSemitonesText
    // tests v instead, printing 0.001 as "+0.00 st".
    const auto n = juce::roundToInt ((double) (v * 100.0f));
    return (n > 0 ? "+" : "") + juce::String (n) + "%";
}

juce::String millisecondsText (float ms, int)
{
    return (ms < 10.0f ? fixedDecimals (ms, 1) : whole (ms)) + " ms";
}

juce::String secondsText (float s, int)
{
    if (s < 1.0f)
        return whole (s * 1000.0f) + " ms";
    return fixedDecimals (s, 2) + " s";
}

juce::String decibelsText (float v, int)
{
    return fixedDecimals (v, 1) + " dB";
}

juce::String panText (float v, int)
{
    // The rounded magnitude decides the centre: -0.004 gives n = 0 and "C", while -0.35 gives
    // "L35".
    const auto n = juce::roundToInt ((double) (std::abs (v) * 100.0f));
    if (n == 0)
        return "C";
    return (v < 0.0f ? "L" : "R") + juce::String (n);
}

juce::String twoDecimals (float v, int)
{
    return fixedDecimals (v, 2);
}

juce::String centsText (float v, int)
{
    return fixedDecimals (v, 1) + " ct";
}

juce::String wholeCentsText (float v, int)
{
    return whole (v) + " ct";
}

juce::String hertzText (float v, int)
{
    return fixedDecimals (v, 2) + " Hz";
}

juce::String rateText (float v, int)
{
    return fixedDecimals (v, v < 10.0f ? 2 : 1) + " Hz";
}

juce::String frequencyText (float v, int)
{
    if (v < 1000.0f)
        return whole (v) + " Hz";
    return fixedDecimals (v / 1000.0f, 2) + " kHz";
}

juce::String followerTimeText (float s, int)
{
    // Three tiers: 0.005 prints "5.0 ms", 0.15 prints "150 ms" and 1.2 prints "1.20 s".
    if (s < 0.01f)
        return fixedDecimals (s * 1000.0f, 1) + " ms";
    if (s < 1.0f)
        return whole (s * 1000.0f) + " ms";
    return fixedDecimals (s, 2) + " s";
}

juce::String signedSemitonesText (float v, int)
{
    return plusWhenPositive (v) + fixedDecimals (v, 2) + " st";
}

juce::String signedHertzText (float v, int)
{
    return plusWhenPositive (v) + fixedDecimals (v, 1) + " Hz";
}

juce::String signedWholeSemitonesText (float v, int)
{
    return plusWhenPositive (v) + whole (v) + " st";
}
} // namespace qv::params

/*
 * Declares the six effects' parameters through the Builder, in a fixed order, along with the
 * choice-text lists they share. Each effect's block starts with its On switch. Because the Builder
 * keeps insertion order, reordering these calls reorders the stored layout. Choice parameters
 * store an index, so the defaults given below refer to positions in their text lists.
 */
#include "params/EffectParameterSet.h"

#include "params/Readouts.h"

namespace qv::fx
{
namespace
{
juce::String degrees (const char* number)
{
    // CharPointer_UTF8 makes juce read these bytes as UTF-8 rather than as a plain char string.
    return juce::String (number) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

// There are 17 texts, indexed 0..16. Index 5 is "1/8", 13 is "1 bar" and 14 is "2 bars". This list
// has no leading zero-length entry, so its indices differ from those of the envelope division
// table.
juce::StringArray divisionNames()
{
    return { "1/32", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
             "1/4 D", "1/2 T", "1/2", "1/2 D", "1 bar", "2 bars", "4 bars", "8 bars" };
}
} // namespace

juce::StringArray stereoPhaseNames()
{
    // These texts match the first three entries of tremoloStereoNames, so indices 0..2 mean the
    // same in both stereo choices.
    return { degrees ("90"), degrees ("180"), "In phase" };
}

juce::StringArray tremoloStereoNames()
{
    // Indices 3..5 are the rate ratios and follow the three phase entries.
    return { degrees ("90"), degrees ("180"), "In phase", "3:2", "4:3", "2:1" };
}

// The blocks add 10 + 28 + 8 + 9 + 14 + 13 = 82 parameters, in the order harmonic tremolo,
// tremolo, chorus, flanger, delay, reverb.
void addParameters (qv::params::Builder& builder)
{
    using Range = juce::NormalisableRange<float>;
    using namespace qv::params;

    // These ranges have interval 0, so withDecimalSteps returns them unchanged and they stay
    // continuous.
    const Range unit (0.0f, 1.0f);
    const Range bipolar (-1.0f, 1.0f);
    // Index 0 is free-running and 1 is synced. The default differs by effect: tremolo and delay
    // default to Sync.
    const juce::StringArray sync { "Free", "Sync" };
    const auto divisions = divisionNames();

    // Skews are stored as the 32-bit values a centre of 3 Hz, 800 Hz, ... gives.
    builder.addBool ("htOn", "Harmonic Tremolo On", false);
    builder.addChoice ("htMode", "Harmonic Tremolo Mode", { "Odd / Even", "Crossover", "Scan" }, 0);
    // The four-argument Range is start, end, interval and skew. Interval 0 keeps the rate
    // continuous.
    builder.add ("htRate", "Harmonic Tremolo Rate", Range (0.05f, 20.0f, 0.0f, 0.362633944f), 4.0f, rateText);
    builder.addChoice ("htSync", "Harmonic Tremolo Sync", sync, 0);
    builder.addChoice ("htDivision", "Harmonic Tremolo Division", divisions, 5);
    builder.add ("htDepth", "Harmonic Tremolo Depth", unit, 0.7f, percentText);
    builder.add ("htSplit", "Harmonic Tremolo Split", Range (100.0f, 6000.0f, 0.0f, 0.325172782f), 800.0f,
                 frequencyText);
    builder.addBool ("htKeyTrack", "Harmonic Tremolo Key Track", false);
    // Default index 3 selects "4".
    builder.addChoice ("htHarmonic", "Harmonic Tremolo Split Harmonic", { "1", "2", "3", "4", "5", "6", "7", "8" }, 3);
    builder.addChoice ("htStereo", "Harmonic Tremolo Stereo", stereoPhaseNames(), 0);

    builder.addBool ("trOn", "Tremolo On", false);
    builder.add ("trRate", "Tremolo Rate", Range (0.05f, 30.0f, 0.0f, 0.342157394f), 5.0f, rateText);
    builder.addChoice ("trSync", "Tremolo Sync", sync, 1);
    builder.addChoice ("trDivision", "Tremolo Division", divisions, 5);
    builder.addChoice ("trShape", "Tremolo Shape", { "Trapezoid", "Steps" }, 0);
    builder.add ("trAttack", "Tremolo Attack", unit, 0.25f, percentText);
    builder.add ("trHold", "Tremolo Hold", unit, 0.25f, percentText);
    builder.add ("trDecay", "Tremolo Decay", unit, 0.25f, percentText);
    // The saved id trRest stays as it is while the displayed name says Off. Saved state is matched
    // by id.
    builder.add ("trRest", "Tremolo Off", unit, 0.25f, percentText);
    // This creates ids trStep1..trStep16. Odd steps default to 1.0 and even steps to 0.35, so the
    // default pattern alternates between full and 35%.
    for (int n = 1; n <= 16; ++n)
        builder.add ("trStep" + juce::String (n), "Tremolo Step " + juce::String (n), unit,
                     n % 2 == 1 ? 1.0f : 0.35f, percentText);
    builder.add ("trDepth", "Tremolo Depth", unit, 0.7f, percentText);
    builder.add ("trSmooth", "Tremolo Edge", Range (0.0f, 20.0f), 2.0f, millisecondsText);
    builder.addChoice ("trStereo", "Tremolo Stereo", tremoloStereoNames(), 0);

    builder.addBool ("chOn", "Chorus On", false);
    // Default index 1 selects "4" voices.
    builder.addChoice ("chVoices", "Chorus Voices", { "2", "4", "6", "8" }, 1);
    builder.addChoice ("chMode", "Chorus Mode", { "Cents", "Hz", "Sync" }, 0);
    builder.add ("chCents", "Chorus Detune", Range (0.0f, 50.0f), 8.0f, centsText);
    builder.add ("chHz", "Chorus Beat", Range (0.0f, 20.0f, 0.0f, 0.30102998f), 1.5f, rateText);
    // Default index 13 selects "1 bar".
    builder.addChoice ("chDivision", "Chorus Beat Division", divisions, 13);
    builder.add ("chSpread", "Chorus Spread", unit, 0.8f, percentText);
    builder.add ("chMix", "Chorus Mix", unit, 0.5f, percentText);

    builder.addBool ("flOn", "Flanger On", false);
    builder.addChoice ("flMode", "Flanger Mode", { "Classic", "Through-zero", "Barberpole Up", "Barberpole Down" }, 0);
    builder.add ("flRate", "Flanger Rate", Range (0.01f, 5.0f, 0.0f, 0.243610412f), 0.2f, rateText);
    builder.addChoice ("flSync", "Flanger Sync", sync, 0);
    builder.addChoice ("flDivision", "Flanger Division", divisions, 14);
    builder.add ("flDepth", "Flanger Depth", unit, 0.8f, percentText);
    // Feedback is limited to ±0.95 and never reaches ±1.
    builder.add ("flFeedback", "Flanger Feedback", Range (-0.95f, 0.95f), 0.5f, bipolarPercentText);
    builder.add ("flKeyTrack", "Flanger Key Track", unit, 0.0f, percentText);
    builder.add ("flMix", "Flanger Mix", unit, 1.0f, percentText);

    // Left and right share this millisecond range, 30..2000.
    const Range delayTime (30.0f, 2000.0f, 0.0f, 0.414490849f);
    builder.addBool ("dlOn", "Delay On", false);
    builder.addChoice ("dlSync", "Delay Sync", sync, 1);
    // The left default is index 6 ("1/8 D") and the right default is index 8 ("1/4").
    builder.addChoice ("dlDivL", "Delay Left", divisions, 6);
    builder.addChoice ("dlDivR", "Delay Right", divisions, 8);
    builder.add ("dlTimeL", "Delay Time Left", delayTime, 375.0f, millisecondsText);
    builder.add ("dlTimeR", "Delay Time Right", delayTime, 500.0f, millisecondsText);
    builder.add ("dlFeedback", "Delay Feedback", unit, 0.4f, percentText);
    builder.addChoice ("dlTransform", "Delay Transform", { "None", "Pitch", "Shift", "Reverse", "Tilt" }, 0);
    // The 0.01 interval is decimal, so the range is rebuilt. The default 7 lands on a step: (7 +
    // 24) × 100 = 3100 steps, and (−2400 + 3100) / 100 = 7.
    builder.add ("dlPitch", "Delay Pitch", Range (-24.0f, 24.0f, 0.01f), 7.0f, signedSemitonesText);
    builder.add ("dlShift", "Delay Shift", Range (-500.0f, 500.0f), 50.0f, signedHertzText);
    builder.add ("dlTilt", "Delay Tilt", Range (-6.0f, 6.0f), -2.0f, decibelsText);
    builder.add ("dlPrism", "Delay Prism", bipolar, 0.0f, bipolarPercentText);
    builder.addBool ("dlFreeze", "Delay Freeze", false);
    builder.add ("dlMix", "Delay Mix", unit, 0.3f, percentText);

    // The three decay bands share this seconds range through addSeconds.
    const Range reverbDecay (0.1f, 30.0f, 0.0f, 0.297086716f);
    builder.addBool ("rvOn", "Reverb On", false);
    builder.add ("rvSize", "Reverb Size", unit, 0.6f, percentText);
    builder.add ("rvPredelay", "Reverb Pre-delay", Range (0.0f, 250.0f), 20.0f, millisecondsText);
    builder.addSeconds ("rvDecayLow", "Reverb Decay Low", reverbDecay, 3.0f);
    builder.addSeconds ("rvDecayMid", "Reverb Decay Mid", reverbDecay, 2.5f);
    builder.addSeconds ("rvDecayHigh", "Reverb Decay High", reverbDecay, 1.2f);
    builder.add ("rvDiffusion", "Reverb Diffusion", unit, 0.7f, percentText);
    builder.add ("rvBloom", "Reverb Bloom", unit, 0.0f, percentText);
    builder.addChoice ("rvTune", "Reverb Tune", { "Off", "Notes" }, 0);
    builder.add ("rvShimmer", "Reverb Shimmer", unit, 0.0f, percentText);
    // Interval 1.0 is whole, so findDecimalStep returns none and this range keeps its own
    // snapping.
    builder.add ("rvShimmerPitch", "Reverb Shimmer Pitch", Range (-12.0f, 12.0f, 1.0f), 12.0f,
                 signedWholeSemitonesText);
    builder.addBool ("rvFreeze", "Reverb Freeze", false);
    builder.add ("rvMix", "Reverb Mix", unit, 0.25f, percentText);
}
} // namespace qv::fx

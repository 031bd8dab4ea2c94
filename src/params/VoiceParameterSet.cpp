/*
 * Registers the voice and output parameters on a Builder, each with its id, name, range, default
 * and readout or choice labels.
 */
#include "params/VoiceParameterSet.h"
#include "params/FiniteDiscrete.h"

#include "params/BendRanges.h"
#include "params/Readouts.h"

namespace qv
{
namespace
{
// The labels are the semitone counts as text, one per entry, so a bend-range choice index picks
// the array entry at that position; defaults 1 and 2 pick the second and third entries.
template <size_t size>
juce::StringArray semitoneLabels (const std::array<int, size>& semitones)
{
    juce::StringArray labels;
    for (const int s : semitones)
        labels.add (juce::String (s));
    return labels;
}
} // namespace

void addVoiceParameters (qv::params::Builder& builder)
{
    using Range = juce::NormalisableRange<float>;
    using namespace qv::params;

    builder.add ("level", "Level", Range (-60.0f, 6.0f), -10.0f, decibelsText);
    builder.add ("pan", "Pan", Range (-1.0f, 1.0f), 0.0f, panText);

    // Switching these rebuilds latency and the output stage; a host ramping
    // them would click and re-report latency mid-playback.
    const auto notAutomatable = juce::AudioParameterBoolAttributes().withAutomatable (false);
    // Built directly rather than through addBool so that each carries the not-automatable
    // attributes; both default to on.
    builder.parameters.push_back (std::make_unique<qv::params::FiniteBool> (
        juce::ParameterID { "limiter", 1 }, "Output Limiter", true, notAutomatable));
    builder.parameters.push_back (std::make_unique<qv::params::FiniteBool> (
        juce::ParameterID { "live", 1 }, "LIVE", true, notAutomatable));

    builder.addChoice ("voiceMode", "Voice Mode", { "Poly", "Mono", "Legato" }, 0);
    // Interval 0 leaves the range continuous, and skew 0.4, below 1, gives short glide times more
    // of the control's travel.
    builder.addSeconds ("glide", "Glide", Range (0.0f, 2.0f, 0.0f, 0.4f), 0.0f);
    // Choice index 0 is the label "1", a single voice.
    builder.addChoice ("unison", "Unison", { "1", "2", "3", "4", "5", "6", "7", "8" }, 0);
    builder.add ("unisonDetune", "Unison Detune", Range (0.0f, 100.0f), 12.0f, centsText);
    builder.add ("unisonWidth", "Unison Width", Range (0.0f, 1.0f), 0.6f, percentText);
    builder.addChoice ("restrike", "Re-strike", { "Re-excite", "New Voice" }, 0);
    builder.addChoice ("bendRange", "Pitch Bend Range", semitoneLabels (bendranges::pitchBend), 1);
    builder.addBool ("mpe", "MPE", false);
    builder.addChoice ("mpeBendRange", "MPE Note Bend Range", semitoneLabels (bendranges::mpeNoteBend), 2);
    builder.addBool ("vibOn", "Vibrato On", false);
    builder.addBool ("vibWheel", "Vibrato Mod Wheel", false);
    builder.add ("vibRate", "Vibrato Rate", Range (3.0f, 9.0f), 5.5f, hertzText);
    // Skew 0.6 favours small depths; wholeCentsText prints the depth rounded to whole cents.
    builder.add ("vibDepth", "Vibrato Depth", Range (0.0f, 100.0f, 0.0f, 0.6f), 25.0f, wholeCentsText);
    builder.addSeconds ("vibFade", "Vibrato Fade", Range (0.0f, 2.0f, 0.0f, 0.6f), 0.4f);
}
} // namespace qv

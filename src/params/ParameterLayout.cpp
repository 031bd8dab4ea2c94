#include "params/ParameterLayout.h"

#include "params/EffectParameterSet.h"
#include "params/EnvelopeParameterSet.h"
#include "params/FilterParameterSet.h"
#include "params/FollowerParameterSet.h"
#include "params/Readouts.h"
#include "params/VoiceParameterSet.h"

namespace
{
juce::String pickPositionText (float v, int)
{
    if (v <= 0.0f)
        return "Off";
    return juce::String (juce::roundToInt ((double) (v * 100.0f))) + "%";
}
} // namespace

// The order and the ids below are a stored format: saved states, presets,
// MIDI mappings and host automation name parameters by id, and hosts list
// them in this order. Append nothing in the middle and rename nothing.
namespace qv::params
{
juce::AudioProcessorValueTreeState::ParameterLayout createInstrumentLayout()
{
    using Range = juce::NormalisableRange<float>;

    Builder builder;
    const Range unit (0.0f, 1.0f);

    // Core string and exciter. Skews put 4 s, 0.5 s and 10 ms at mid-travel.
    builder.addSeconds ("decay", "Decay", Range (0.05f, 60.0f, 0.0f, 0.254852712f), 4.0f);
    builder.add ("brightness", "Brightness", unit, 0.5f, percentText);
    builder.addSeconds ("release", "Release", Range (0.01f, 10.0f, 0.0f, 0.229904547f), 0.3f);
    builder.add ("burstLength", "Burst Length", Range (0.2f, 200.0f, 0.0f, 0.229904547f), 5.0f, millisecondsText);
    builder.add ("burstColour", "Burst Colour", Range (-1.0f, 1.0f), 0.0f, bipolarPercentText);
    builder.add ("exciterLevel", "Exciter Level", unit, 1.0f, percentText);
    builder.add ("velocityBrightness", "Velocity Brightness", unit, 0.5f, percentText);
    builder.add ("pickPosition", "Pick Position", Range (0.0f, 0.5f), 0.0f, pickPositionText);
    builder.add ("blend", "Noise / Ext Blend", unit, 0.0f, percentText);
    builder.addChoice ("extMode", "Ext Exciter", { "Gated", "Continuous" }, 0);

    qv::filters::addParameters (builder, qv::filters::Defaults {});
    qv::addVoiceParameters (builder);
    qv::envelope::addParameters (builder, 4, qv::envelope::Defaults {});

    for (int n = 1; n <= 3; ++n)
        qv::follower::addParameters (builder, n);

    builder.addChoice ("extBus", "Ext In Bus", { "Input", "Sidechain", "Both" }, 0);
    builder.addChoice ("extChannels", "Ext In Channels", { "Sum", "Left", "Right", "Difference" }, 0);
    builder.add ("extGain", "Ext In Gain", Range (-24.0f, 24.0f), 0.0f, decibelsText);

    builder.add ("joyX", "Joystick X", Range (-1.0f, 1.0f), 0.0f, twoDecimals);
    builder.add ("joyY", "Joystick Y", Range (-1.0f, 1.0f), 0.0f, twoDecimals);

    for (int n = 1; n <= 4; ++n)
        builder.add ("macro" + juce::String (n), "Macro " + juce::String (n), unit, 0.0f, percentText);

    qv::fx::addParameters (builder);

    builder.add ("morph", "Matrix Morph", unit, 0.0f, percentText);

    return builder.toLayout();
}
} // namespace qv::params

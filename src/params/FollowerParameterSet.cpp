/*
 * Registers one envelope follower's seven parameters under ids "fol" + number + suffix. These are
 * bus, channel and filter choices, a skewed filter frequency, a gain in decibels, and skewed
 * attack and release ranges.
 */
#include "params/FollowerParameterSet.h"

#include "params/Readouts.h"

namespace qv::follower
{
void addParameters (qv::params::Builder& builder, int number)
{
    using Range = juce::NormalisableRange<float>;
    const auto id = "fol" + juce::String (number);
    const auto name = "Follower " + juce::String (number) + " ";

    // Bus defaults to index 2, "Both"; channels and filter default to index 0, "Stereo" and "Off".
    builder.addChoice (id + "bus", name + "Bus", { "Input", "Sidechain", "Both" }, 2);
    builder.addChoice (id + "channels", name + "Channels", { "Stereo", "Left", "Right", "Sum", "Difference" }, 0);
    builder.addChoice (id + "filter", name + "Filter", { "Off", "Low-pass", "High-pass", "Band-pass" }, 0);
    // Skew for a centre of 632 Hz.
    builder.add (id + "freq", name + "Filter Freq", Range (20.0f, 20000.0f, 0.0f, 0.198851392f), 1000.0f,
                 qv::params::frequencyText);
    // The gain range is asymmetric, -24 to +36 dB, with a default of 0.
    builder.add (id + "gain", name + "Gain", Range (-24.0f, 36.0f), 0.0f, qv::params::decibelsText);
    builder.add (id + "attack", name + "Attack", Range (0.0001f, 0.5f, 0.0f, 0.3f), 0.005f,
                 qv::params::followerTimeText);
    builder.add (id + "release", name + "Release", Range (0.005f, 5.0f, 0.0f, 0.3f), 0.15f,
                 qv::params::followerTimeText);
}
} // namespace qv::follower

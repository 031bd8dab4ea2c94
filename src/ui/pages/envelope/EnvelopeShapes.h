#pragma once

#include "JuceIncludes.h"

#include <array>
#include <optional>
#include <vector>

/*  What an envelope display draws: an envelope as a list of stages with
    their lengths, levels and labels, and the parameters its handles move.

    The shape builder reads the parameters of one of the four modulation
    envelopes and turns them into such a list; it is stateless and cheap, as
    a visible display asks for a fresh shape every 33 ms and compares it with
    the one it shows to decide whether anything needs laying out again.
    Message thread only: values come from the parameters' atomic raw values,
    and one call may mix values from different moments, which the next
    refresh corrects. */

namespace ui
{
struct EnvelopeShape
{
    struct Stage
    {
        enum Kind : int
        {
            ramp = 0,   // moves from the level reached before it to `level`
            flat = 1,   // keeps the level reached before it for `seconds`
            sustain = 2 // keeps the level reached before it until the key is released
        };

        Kind kind = ramp;
        juce::String name;
        juce::String timeLabel;
        float seconds = 0.0f;
        float level = 0.0f;
        juce::RangedAudioParameter* timeParameter = nullptr;
        juce::RangedAudioParameter* levelParameter = nullptr;
        std::optional<float> curve;
        juce::RangedAudioParameter* curveParameter = nullptr;

        bool operator== (const Stage&) const;
        bool operator!= (const Stage& other) const { return ! (*this == other); }
    };

    std::vector<Stage> stages;
    int releaseIndex = -1;
    int loopStart = -1;
    float startLevel = 0.0f;
    float curveAmount = 0.0f;
    bool indicativeRelease = false;

    bool operator== (const EnvelopeShape&) const;
    bool operator!= (const EnvelopeShape& other) const { return ! (*this == other); }
};

/** Where the newest voice is in an envelope. */
struct EnvelopePlayhead
{
    double sinceStart = 0.0;
    double sinceRelease = -1.0; // negative while the key is held
    float level = 0.0f;
};

namespace envelopeShapes
{
/** One stage time: its length, its printed label and the parameter read. */
struct Timing
{
    float seconds = 0.0f;
    juce::String label;
    juce::RangedAudioParameter* parameter = nullptr;
};

/** The 20 synced note lengths in beats, in the order of the division choices. */
const std::array<double, 20>& divisionBeats();

/** Their names, as the division parameters list them. */
const juce::StringArray& divisionNames();

/** A free stage time as printed: rounded milliseconds below one second
    (halves to the even neighbour), else seconds with two decimals. */
juce::String secondsLabel (float seconds);

/** One stage time, from its time parameter or, synced, from its note length
    at the tempo (taken as at least 1 BPM). */
Timing timing (juce::AudioProcessorValueTreeState& tree, const juce::String& timeId, const juce::String& divisionId,
               bool synced, double bpm);

/** The shape of modulation envelope n (0..3) at the tempo. */
EnvelopeShape modulationEnvelope (juce::AudioProcessorValueTreeState& tree, int n, double bpm);
} // namespace envelopeShapes
} // namespace ui

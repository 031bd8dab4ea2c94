/*
 * Gives the MIDI learn tests a small processor whose parameter tree holds one parameter of each
 * kind learn handles differently. It also provides helpers that build raw controller bytes and
 * locate the mappings file. The tree is built from the layout in the constructor, and its exact
 * defaults are written before any test reads a value.
 */
#pragma once

#include "params/Builder.h"
#include "params/ExactValues.h"
#include "params/Readouts.h"
#include "state/UserFolders.h"
#include "state/midi/MidiLearn.h"
#include "support/BareProcessor.h"

/** A few parameters of every kind MIDI learn treats differently, the
    instrument's two refused ids among them, and a MIDI learn over them. */
class MidiLearnTree : public testsupport::BareProcessor
{
public:
    MidiLearnTree() : tree (*this, nullptr, "Small", makeLayout())
    {
        qv::params::writeExactDefaults (tree);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        const auto readout = [] (float v, int n) { return qv::params::twoDecimals (v, n); };
        qv::params::Builder builder;
        builder.add ("cutoff", "Filter Cutoff", { 20.0f, 20000.0f, 1.0f }, 1000.0f, readout);
        builder.add ("pan", "Pan", { -1.0f, 1.0f, 0.01f }, 0.0f, readout);
        builder.addChoice ("mode", "Mode", { "Poly", "Mono", "Legato" }, 0);
        builder.addBool ("hold", "Hold", false);
        // Plain and Count are added as bare JUCE parameters rather than through the Builder
        // helpers, so learn also meets parameters without the project's readouts.
        builder.parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "plain", 1 }, "Plain Float", juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
        builder.parameters.push_back (std::make_unique<juce::AudioParameterInt> (
            juce::ParameterID { "count", 1 }, "Count", 0, 8, 2));
        builder.addBool ("limiter", "Limiter", true);
        builder.addBool ("live", "Live Mode", false);
        // The name is longer than 40 characters, so tests can see it cut in status texts.
        builder.add ("long", "A Parameter With A Name Far Longer Than Forty Characters",
                     { 0.0f, 1.0f }, 0.5f, readout);
        return builder.toLayout();
    }

    // Returns the host-facing parameter index, the value that mappedParameter and host
    // notifications report.
    int indexOf (const juce::String& id) const { return tree.getParameter (id)->getParameterIndex(); }

    juce::AudioProcessorValueTreeState tree;
};

namespace midilearntest
{
inline std::array<std::uint8_t, 3> controller (int channel, int cc, int value)
{
    // The status byte is 0xB0 with the zero-based channel in the low nibble, so channel 3 gives
    // 0xB2. Controller and value pass through as given.
    return { (std::uint8_t) (0xB0 | (channel - 1)), (std::uint8_t) cc, (std::uint8_t) value };
}

inline juce::File mappingsFile()
{
    // The same file MIDI learn reads; tests run inside a temporary home.
    return qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7").getChildFile ("MIDI Mappings.xml");
}
} // namespace midilearntest

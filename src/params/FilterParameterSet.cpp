/*
 * Registers the parameters of the two voice filters and the shared filter and character controls,
 * in a fixed order. Each filter gets a type choice, a skewed 20 Hz to 20 kHz cutoff, and
 * resonance, drive and morph on 0..1. Then come routing, balance, external input and the character
 * stage. Only each filter's type and cutoff take their defaults from Defaults; every other default
 * is fixed here.
 */
#include "params/FilterParameterSet.h"

#include "params/Readouts.h"

namespace qv::filters
{
juce::StringArray typeNames()
{
    return { "Off", "Ladder LP", "State Variable", "Comb", "Formant" };
}

void addParameters (qv::params::Builder& builder, const Defaults& defaults)
{
    using Range = juce::NormalisableRange<float>;
    const Range unit (0.0f, 1.0f);
    // The skew puts 632 Hz at the middle of the control.
    const Range cutoff (20.0f, 20000.0f, 0.0f, 0.1988514f);

    // Indexed by n - 1 in the loop, so filter 1 reads element 0 and filter 2 reads element 1.
    const int types[] = { defaults.filter1Type, defaults.filter2Type };
    const float cutoffs[] = { defaults.filter1Cutoff, defaults.filter2Cutoff };

    for (int n = 1; n <= 2; ++n)
    {
        const auto id = "f" + juce::String (n);
        const auto name = "Filter " + juce::String (n) + " ";
        builder.addChoice (id + "type", name + "Type", typeNames(), types[n - 1]);
        builder.add (id + "cutoff", name + "Cutoff", cutoff, cutoffs[n - 1], qv::params::frequencyText);
        builder.add (id + "res", name + "Resonance", unit, 0.0f, qv::params::percentText);
        builder.add (id + "drive", name + "Drive", unit, 0.0f, qv::params::percentText);
        builder.add (id + "morph", name + "Morph", unit, 0.0f, qv::params::percentText);
    }

    // Routing defaults to index 0, "Series"; it comes after both filters' parameters, so it
    // follows "f2morph" in the layout.
    builder.addChoice ("filterRouting", "Filter Routing", { "Series", "Parallel" }, 0);
    builder.add ("filterBalance", "Filter Balance", unit, 1.0f, qv::params::percentText);
    builder.add ("filterExtIn", "Ext In to Filters", unit, 0.0f, qv::params::percentText);
    builder.add ("charDrive", "Character Drive", unit, 0.0f, qv::params::percentText);
    builder.add ("charDrift", "Character Drift", unit, 0.15f, qv::params::percentText);
    builder.add ("charAge", "Character Age", unit, 0.0f, qv::params::percentText);
    builder.add ("filterEra", "Filter Era", unit, 0.0f, qv::params::percentText);
}
} // namespace qv::filters

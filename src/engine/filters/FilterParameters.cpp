/*
 * Binds each filter parameter id to the value tree's raw atomic value, filling the slot read uses
 * for that index.
 */
#include "engine/filters/FilterParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::filters
{
// Order must follow Index: attach stores ids[i] into values[i].
const std::array<const char*, Parameters::count> Parameters::ids {
    "f1type", "f2type", "f1cutoff", "f2cutoff", "f1res", "f2res", "f1drive", "f2drive", "f1morph", "f2morph",
    "filterRouting", "filterBalance", "filterExtIn", "charDrive", "charDrift", "charAge", "filterEra"
};

void Parameters::attach (juce::AudioProcessorValueTreeState& tree)
{
    for (size_t i = 0; i < ids.size(); ++i)
        values[i] = tree.getRawParameterValue (ids[i]);
}
} // namespace qv::filters

/*
 * Maps each chain parameter index to its tree id and binds a Parameters set to the tree's raw
 * values and defaults. The id table leaves out the 16 tremolo steps, whose ids are built from
 * their number.
 */
#include "fx/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>


namespace qv::fx
{
namespace
{
const char* const fixedIds[] = {
    "htOn", "htMode", "htRate", "htSync", "htDivision", "htDepth", "htSplit", "htKeyTrack", "htHarmonic", "htStereo",
    "trOn", "trRate", "trSync", "trDivision", "trShape", "trAttack", "trHold", "trDecay", "trRest", "trDepth", "trSmooth", "trStereo",
    "chOn", "chVoices", "chMode", "chCents", "chHz", "chDivision", "chSpread", "chMix",
    "flOn", "flMode", "flRate", "flSync", "flDivision", "flDepth", "flFeedback", "flKeyTrack", "flMix",
    "dlOn", "dlSync", "dlDivL", "dlDivR", "dlTimeL", "dlTimeR", "dlFeedback", "dlTransform", "dlPitch", "dlShift", "dlTilt", "dlPrism", "dlFreeze", "dlMix",
    "rvOn", "rvSize", "rvPredelay", "rvDecayLow", "rvDecayMid", "rvDecayHigh", "rvDiffusion", "rvBloom", "rvTune", "rvShimmer", "rvShimmerPitch", "rvFreeze", "rvMix"
};
// The table holds every id except the 16 generated step ids.
static_assert (sizeof (fixedIds) / sizeof (fixedIds[0]) == param::count - 16);
} // namespace

juce::String param::idOf (int index)
{
    // Indices 0 to 21 read the table directly; 22 to 37 are steps, so 28 gives "trStep7"; from
    // chOn on the table index is 16 lower, so 38 reads fixedIds[22], "chOn".
    if (index < trStep1)
        return fixedIds[index];
    if (index < chOn)
        return "trStep" + juce::String (index - trStep1 + 1);
    return fixedIds[index - 16];
}

void Parameters::attach (juce::AudioProcessorValueTreeState& tree)
{
    // forEach visits the slots in index order, so this counter names the slot being bound.
    int index = 0;
    forEach ([&] (Pointer& p)
    {
        const auto id = param::idOf (index);
        p = tree.getRawParameterValue (id);
        jassert (p != nullptr);
        // The default is stored normalized, so it is converted to the engine range; a missing
        // parameter leaves its default unchanged.
        if (auto* parameter = tree.getParameter (id))
            defaults[(size_t) index] = parameter->convertFrom0to1 (parameter->getDefaultValue());
        ++index;
    });
}
} // namespace qv::fx

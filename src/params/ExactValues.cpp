/*
 * Compares numbers bit for bit and uses that to keep a tree's raw real values, the ones the engine
 * reads, exactly on a saved or declared number, since the trip through 0..1 can land a float away.
 * restoreExactValue writes a saved value only when it is in range and already on a legal step.
 * Otherwise it falls back to the value re-derived from the parameter's 0..1 position.
 * writeExactDefaults applies each parameter's default the same way.
 */
#include "params/ExactValues.h"

#include "params/ExactFloat.h"

#include <cstdio>
#include <cstring>

namespace qv::params
{
bool sameBits (float a, float b) noexcept
{
    // memcmp compares the stored bytes, so unlike == it tells -0.0f from 0.0f and finds a NaN
    // equal to a NaN with the same bits.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

bool hostValueAgrees (const juce::RangedAudioParameter& parameter, float real, float host)
{
    // A host value outside 0..1 never agrees; inside it, a bit-exact match in either direction is
    // enough.
    return host >= 0.0f && host <= 1.0f
           && (sameBits (parameter.convertTo0to1 (real), host) || sameBits (parameter.convertFrom0to1 (host), real));
}

juce::String nineDecimals (double value)
{
    // Wide enough for the largest double written out in full.
    char buffer[512];
    std::snprintf (buffer, sizeof (buffer), "%.9f", value);
    return buffer;
}

bool restoreExactValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    auto* raw = tree.getRawParameterValue (id);
    if (parameter == nullptr || raw == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    // NaN compares as neither below nor above the range and snaps to itself;
    // it must never reach the engine as a "legal" value.
    const auto inRange = ! std::isnan (value) && value >= range.start && value <= range.end;

    // A value between legal steps snaps to a different number, fails sameBits and takes the
    // fallback below.
    if (inRange && sameBits (range.snapToLegalValue (value), value))
    {
        raw->store (value);
        return true;
    }

    // The fallback keeps the raw value consistent with the 0..1 position the host already holds.
    raw->store (parameter->convertFrom0to1 (parameter->getValue()));
    return false;
}

float defaultRealValue (const juce::RangedAudioParameter& parameter)
{
    if (auto* exact = dynamic_cast<const ExactFloat*> (&parameter))
        return exact->getDefaultRealValue();
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void writeExactDefaults (juce::AudioProcessorValueTreeState& tree)
{
    // Parameters that are not ranged, or that have no raw value in this tree, are skipped.
    for (auto* p : tree.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* raw = tree.getRawParameterValue (parameter->paramID))
                raw->store (defaultRealValue (*parameter));
}
} // namespace qv::params

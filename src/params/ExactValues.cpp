#include "params/ExactValues.h"

#include "params/ExactFloat.h"

#include <cstring>

namespace qv::params
{
namespace
{
bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}
} // namespace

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

    if (inRange && sameBits (range.snapToLegalValue (value), value))
    {
        raw->store (value);
        return true;
    }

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
    for (auto* p : tree.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* raw = tree.getRawParameterValue (parameter->paramID))
                raw->store (defaultRealValue (*parameter));
}
} // namespace qv::params

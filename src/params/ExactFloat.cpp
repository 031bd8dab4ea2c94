#include "params/ExactFloat.h"

#include "params/NumberText.h"

#include <cmath>
#include <limits>

namespace qv::params
{
ExactFloat::ExactFloat (const juce::ParameterID& parameterId,
                        const juce::String& parameterName,
                        juce::NormalisableRange<float> rangeToUse,
                        float defaultRealValue,
                        const juce::AudioParameterFloatAttributes& attributes)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      range (std::move (rangeToUse)),
      value (0.0f),
      exact (defaultRealValue),
      defaultValue (defaultRealValue),
      toText (attributes.getStringFromValueFunction()),
      fromText (attributes.getValueFromStringFunction())
{
    value.store (convertTo0to1 (defaultValue));

    if (! toText)
        toText = [] (float v, int maximumLength)
        {
            auto text = juce::String (v, 7);
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };

    if (! fromText)
        fromText = [] (const juce::String& text)
        {
            // What a host's text field hands over: a number past the
            // float's range is held at the largest float of its sign.
            const auto number = numbertext::heldNumber (text).value_or (0.0);
            return std::isnan (number) ? 0.0f
                                       : (float) juce::jlimit<double> (-std::numeric_limits<float>::max(),
                                                                       std::numeric_limits<float>::max(), number);
        };
}

float ExactFloat::getValue() const { return value.load(); }

void ExactFloat::setValue (float newValue)
{
    // JUCE's clamp lets NaN through, and the engine would carry it into
    // filter and follower states until the next preparation: a non-finite
    // value from a misbehaving host or LV2 port leaves the parameter as it was.
    if (! std::isfinite (newValue))
        return;

    value.store (newValue);
    exact.store (convertFrom0to1 (newValue));
}

float ExactFloat::getDefaultValue() const { return convertTo0to1 (defaultValue); }

int ExactFloat::getNumSteps() const { return std::numeric_limits<int>::max(); }

juce::String ExactFloat::getText (float normalisedValue, int maximumLength) const
{
    return toText (convertFrom0to1 (normalisedValue), maximumLength);
}

float ExactFloat::getValueForText (const juce::String& text) const
{
    return convertTo0to1 (fromText (text));
}
} // namespace qv::params

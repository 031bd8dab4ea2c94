#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace qv::params
{
/** A readout: turns a real value into the text a host or a value box shows. */
using Readout = std::function<juce::String (float realValue, int maximumLength)>;

/** The text-entry function: reads typed text as a real value. */
using TextEntry = std::function<float (const juce::String& text)>;

/** A continuous parameter that keeps, beside its 0..1 position, the real
    value snapped to a legal step. Engines, automation and saved data deal in
    real values; keeping the snapped one in its own atomic means nobody has to
    reconvert a host position (and inherit its float error) to know it.

    It reports the largest possible step count so that every host treats it
    as continuous, whatever interval its range snaps to. */
class ExactFloat : public juce::RangedAudioParameter
{
public:
    ExactFloat (const juce::ParameterID& parameterId,
                const juce::String& parameterName,
                juce::NormalisableRange<float> range,
                float defaultRealValue,
                const juce::AudioParameterFloatAttributes& attributes = {});

    /** The real value of the current 0..1 value, snapped to a legal step. */
    float getExactValue() const noexcept { return exact.load(); }

    /** The real value typed text names, read through the readout; the
        current value when the text names none. */
    float getRealValueForText (const juce::String& text) const { return fromText (text); }

    /** The default in real units, as it was declared. */
    float getDefaultRealValue() const noexcept { return defaultValue; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::NormalisableRange<float> range;
    std::atomic<float> value;
    std::atomic<float> exact;
    const float defaultValue;
    Readout toText;
    TextEntry fromText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExactFloat)
};
} // namespace qv::params

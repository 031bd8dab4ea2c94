#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/controls/Knob.h"

#include <memory>

namespace ui
{
/** A knob with an engraved caption above and a value box below, bound to
    one continuous parameter by id. An id that names no parameter leaves the
    knob working but unbound (and says so on standard error). */
class LabelledKnob : public juce::Component
{
public:
    LabelledKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                  const juce::String& captionText, const juce::String& help);
    ~LabelledKnob() override;

    void resized() override;

    Knob knob;
    juce::Label caption;
    juce::String parameterId;
    bool showValueBox = true;

private:
    // Declared after the widgets, so the parameter stops talking to them first.
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelledKnob)
};

/** A combo box bound to a choice or on/off parameter; the item names must
    be the parameter's choices in order. */
class AttachedChoice : public juce::ComboBox
{
public:
    AttachedChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                    const juce::StringArray& itemNames, const juce::String& help);
    ~AttachedChoice() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedChoice)
};

/** A text button that toggles an on/off parameter, lit in the given colour. */
class AttachedToggle : public juce::TextButton
{
public:
    AttachedToggle (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& buttonText,
                    juce::Colour litColour, const juce::String& help);
    ~AttachedToggle() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedToggle)
};

/** Whether the tree has a parameter with this id; reports a missing one on
    standard error, naming the control that wanted it. */
bool parameterExists (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const char* control);
} // namespace ui

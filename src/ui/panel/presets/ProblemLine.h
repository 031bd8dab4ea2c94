#pragma once

#include "JuceIncludes.h"

namespace ui
{
/*  One line that says what went wrong, with a warning sign before it, in
    the panel's warning colour (orange): the browser shows why a preset
    could not be loaded on it. Paints only; message thread. */
class ProblemLine : public juce::Component
{
public:
    ProblemLine();

    void setText (const juce::String&);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProblemLine)
};
} // namespace ui

#pragma once

#include "JuceIncludes.h"

#include <vector>

namespace ui
{
/** A row of parameters drawn as vertical bars whose levels the user draws
    with the mouse; each step edited is one host gesture. */
class StepEditor : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    StepEditor (std::vector<juce::AudioProcessorParameter*> steps, juce::Colour colour);
    ~StepEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The step under an x position, or -1 when there are no steps. */
    int stepAt (float x) const;

    /** Stops the editor's own 50 ms timer: its owner calls tick() instead. */
    void followOwnersClock() { stopTimer(); }
    /** Repaints when a step moved outside the editor (automation, a preset). */
    void tick() { timerCallback(); }

private:
    void timerCallback() override;
    void editAt (juce::Point<float>);
    void endGesture();

    std::vector<juce::AudioProcessorParameter*> steps;
    std::vector<float> shownValues;
    juce::Colour colour;
    int dragStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepEditor)
};

/** The stereo output level as two bars; the owner writes the levels. */
class PeakMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    ~PeakMeter() override;
    void paint (juce::Graphics&) override;

    float left = 0.0f, right = 0.0f;
};
} // namespace ui

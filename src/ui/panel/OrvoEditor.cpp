#include "ui/panel/OrvoEditor.h"

#include "engine/OrvoProcessor.h"

namespace
{
constexpr int designWidth = 1280;
constexpr int designHeight = 800;
} // namespace

OrvoEditor::OrvoEditor (OrvoProcessor& processor)
    : juce::AudioProcessorEditor (processor)
{
    setSize (designWidth, designHeight);
}

void OrvoEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1a17));
    g.setColour (juce::Colour (0xffe8dcc4));
    g.setFont (32.0f);
    g.drawText ("Orvo PL-7", getLocalBounds(), juce::Justification::centred);
}

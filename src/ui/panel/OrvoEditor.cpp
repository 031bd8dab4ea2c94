#include "ui/panel/OrvoEditor.h"

#include "engine/OrvoProcessor.h"

namespace
{
// The panel's size plus two 44 px end cheeks; the standalone application
// adds room for the on-screen keyboard.
constexpr int designWidth = 1280 + 88;
constexpr int designHeight = 940;
constexpr int keyboardHeight = 80;
} // namespace

OrvoEditor::OrvoEditor (OrvoProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    setSize (designWidth, designHeight + (owner.isStandalone ? keyboardHeight : 0));
}

void OrvoEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1a17));
    g.setColour (juce::Colour (0xffe8dcc4));
    g.setFont (32.0f);
    g.drawText ("Orvo PL-7", getLocalBounds(), juce::Justification::centred);
}

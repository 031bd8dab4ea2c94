#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/pages/displays/Joystick.h"
#include "ui/pages/displays/PhosphorScope.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui
{
/** What the Perform page's fifth knob is: the panel fills it. */
struct PerformFifthKnob
{
    juce::String parameterId, caption, help, stripTitle;
};

/*  The page for playing rather than editing: a large scope of the sounding
    string, a large joystick with its recorder buttons, and a strip of the
    four macros and a fifth knob (Morph), with the tempo drawn under the
    scope by a painter the panel hands in (after setting it the panel runs
    resized() and repaints).

    Message thread. The scope takes frames only while the page shows; the
    joystick's 33 ms timer runs regardless. */
class PerformPage : public juce::Component
{
public:
    using TempoPainter = std::function<void (juce::Graphics&, juce::Rectangle<int>)>;

    PerformPage (juce::AudioProcessorValueTreeState& tree, PhosphorScope::Source scopeSource, const juce::String& scopeTitle,
                 const juce::String& scopeCaption, const juce::String& xId, const juce::String& yId, const PerformFifthKnob& fifth);
    ~PerformPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    TempoPainter tempoPainter;
    juce::Rectangle<int> tempoArea;
    PhosphorScope scope;
    Joystick joystick;
    std::vector<std::unique_ptr<LabelledKnob>> macros;
    LabelledKnob fifthKnob;
    juce::Rectangle<int> scopeBox, joystickBox, macroBox;
    juce::String scopeTitle, stripTitle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformPage)
};
} // namespace ui

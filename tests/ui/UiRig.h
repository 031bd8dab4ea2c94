/*
 * Gives UI tests a fixed look and a small bound parameter model. ThemeScope sets the process-wide
 * theme and the vintage knob style for as long as it lives, and on destruction always resets them
 * to Night without the vintage knob, whatever was set before. ParameterRig attaches the layout
 * from rigLayout to a bare processor. GestureCounter listens on such a processor, counting value
 * changes and recording each gesture's begin and end in order.
 */
#pragma once

#include "JuceIncludes.h"
#include "support/BareProcessor.h"
#include "ui/kit/Images.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/PanelLookAndFeel.h"

#include <gtest/gtest.h>

namespace uirig
{
/** Keeps the typefaces loaded for a test and leaves the process-wide theme
    as it found it (Night, no knob style). */
class ThemeScope
{
public:
    explicit ThemeScope (ui::ThemeName theme = ui::ThemeName::Night)
    {
        ui::vintageKnob = true;
        ui::setTheme (theme);
        // Called after setTheme so the look-and-feel takes the palette of the theme just chosen.
        look.applyPalette();
    }
    ~ThemeScope()
    {
        ui::setTheme (ui::ThemeName::Night);
        ui::vintageKnob = false;
    }

    // The shared resource keeps the typefaces loaded while any holder of it is alive.
    juce::SharedResourcePointer<ui::fonts::Typefaces> typefaces;
    ui::PanelLookAndFeel look;
};

/** A bare processor with a small parameter tree for bound controls: a
    0..1 "amount", a bipolar "pan", a three-way "shape", an "on" switch and
    sixteen "step<n>" levels (default 0.5). */
inline juce::AudioProcessorValueTreeState::ParameterLayout rigLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "pan", 1 }, "Pan",
                                                             juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "shape", 1 }, "Shape",
                                                              juce::StringArray { "Sine", "Square", "Saw" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", false));
    // Sixteen parameters with ids "step1" to "step16", each starting at 0.5; stepParameters looks
    // them up by the same ids.
    for (int n = 1; n <= 16; ++n)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "step" + juce::String (n), 1 },
                                                                 "Step " + juce::String (n),
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

class ParameterRig
{
public:
    ParameterRig() : tree (processor, nullptr, "Rig", rigLayout()) {}

    // Returns the step parameters in order, step1 first; an id the tree lacks would give a null
    // entry from getParameter.
    std::vector<juce::AudioProcessorParameter*> stepParameters()
    {
        std::vector<juce::AudioProcessorParameter*> result;
        for (int n = 1; n <= 16; ++n)
            result.push_back (tree.getParameter ("step" + juce::String (n)));
        return result;
    }

    // Declared before tree so it is constructed first: the tree's constructor takes it.
    testsupport::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree;
};

/** Counts the gestures a host would see on a processor's parameters. */
class GestureCounter : public juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    // Counts every value change, whether inside a gesture or not.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins;
        // The index is kept with each event, e.g. "begin 3" then "end 3", so a test can check that
        // begins and ends pair up in order.
        events.push_back ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends;
        events.push_back ("end " + juce::String (index));
    }

    juce::AudioProcessor& processor;
    int begins = 0, ends = 0, changes = 0;
    std::vector<juce::String> events;
};
} // namespace uirig

#pragma once

#include "ui/foundation/InstrumentPanel.h"
#include "ui/foundation/Keyboard.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/foundation/controls/StepEditor.h"

#include <memory>
#include <vector>

class OrvoProcessor;

/** The instrument panel, for now a stand-in of its final size: the name, the
    theme button, and one of each widget the pages are built from, bound to
    real parameters, so every theme can be seen and played. */
class OrvoPanel : public ui::InstrumentPanel, private juce::Timer
{
public:
    static constexpr int panelWidth = 1280;
    static constexpr int hostedHeight = 940;
    static constexpr int standaloneHeight = 1020;

    explicit OrvoPanel (OrvoProcessor&);
    ~OrvoPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton themeButton { "THEME" };

private:
    void timerCallback() override;

    OrvoProcessor& processor;
    std::vector<std::unique_ptr<ui::LabelledKnob>> knobs;
    std::unique_ptr<ui::AttachedChoice> filterType, voiceMode;
    std::unique_ptr<ui::AttachedToggle> harmonicTremolo, limiter;
    juce::TextButton momentary { "INIT" };
    std::unique_ptr<ui::StepEditor> steps;
    ui::PeakMeter meter;
    std::unique_ptr<ui::Keyboard> keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoPanel)
};

#pragma once

#include "JuceIncludes.h"
#include "engine/global/Follower.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/pages/FamilyPage.h"
#include "ui/pages/displays/LevelMeter.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace ui
{
/*  The INPUTS page: three envelope followers (bus, channels, filter and four
    knobs, with a meter of what arrives and what each puts out) and the
    external input (bus, channels, gain and its meter), with a help line.

    update() greys a follower's Freq while its filter is Off. Message thread;
    the page timer of FamilyPage; the meters read the engine's atomics. */
class InputsPage : public FamilyPage
{
public:
    /** One follower's controls; the page makes each its own child. */
    struct Column
    {
        Column (juce::AudioProcessorValueTreeState& tree, int index, qv::follower::Detector& detector);

        int index;
        AttachedChoice bus, channels, filter;
        LabelledKnob frequency, gain, attack, release;
        LevelMeter meter;
    };

    InputsPage (juce::AudioProcessorValueTreeState& tree, std::array<qv::follower::Detector, 3>& followers,
                const std::atomic<float>& externalInputPeak, const juce::String& helpText);
    ~InputsPage() override;

    void update() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    juce::AudioProcessorValueTreeState& tree;
    std::vector<std::unique_ptr<Column>> columns;
    std::vector<juce::Rectangle<int>> columnAreas;
    AttachedChoice externalBus, externalChannels;
    LabelledKnob externalGain;
    LevelMeter externalMeter;
    juce::Label help;
    juce::Rectangle<int> externalArea;

protected:
    void stopDisplayClocks() override;
    void tickDisplays() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputsPage)
};
} // namespace ui

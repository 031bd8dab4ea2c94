#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/pages/FamilyPage.h"

namespace ui
{
/*  The VOICE tab: how notes take voices (poly, mono, legato, re-strike),
    unison, pitch-bend ranges, MPE, glide and the built-in vibrato, in four
    boxes (VOICES, UNISON, MPE, VIBRATO). Every control is bound to its
    parameter; update() greys what the current modes leave unused (re-strike
    outside Poly, glide in Poly, unison spread with one voice per note, the
    note bend range without MPE, the vibrato's settings while it is off).

    Message thread only; polls at the page rate (66 ms) while shown; no locks. */
class VoicePage : public FamilyPage
{
public:
    VoicePage (juce::AudioProcessorValueTreeState& tree, const juce::String& helpText);
    ~VoicePage() override;

    void update() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    juce::AudioProcessorValueTreeState& tree;
    AttachedChoice voiceMode, restrike, unison, bendRange, mpeBendRange;
    LabelledKnob glide, unisonDetune, unisonWidth, vibRate, vibDepth, vibFade;
    AttachedToggle mpe, vibOn, vibWheel;
    juce::Label help;

private:
    juce::Rectangle<int> voicesBox, unisonBox, mpeBox, vibratoBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoicePage)
};
} // namespace ui

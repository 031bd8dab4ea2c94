#pragma once

#include "JuceIncludes.h"
#include "engine/envelopes/ModEnvelope.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/pages/FamilyPage.h"
#include "ui/pages/envelope/EnvelopeDisplay.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

/*  The ENVELOPES tab: four columns, one per modulation envelope, each with
    its mode and timing choices, an editable display of its shape with the
    newest voice's dot, and ten stage knobs. Synced envelopes swap the time
    dials for note-length boxes (the captions stay, so the grid keeps its
    reading order); controls the mode does not use are greyed.

    The page writes no parameter itself: every control is bound, and the
    displays change the instrument only through their handles. Message
    thread only; update() runs on the page timer (66 ms while visible), each
    display has its own 33 ms timer. The playhead reads the telemetry the
    audio thread publishes with atomic loads; the tempo function is called
    on every shape refresh. */

namespace ui
{
class EnvelopesPage : public FamilyPage
{
public:
    /** One envelope's controls; they are children of the page. Member order
        is destruction order in reverse: the boxes and knobs go before the
        display and the choices. */
    struct Column
    {
        Column (juce::AudioProcessorValueTreeState& tree, int envelopeIndex);

        int n;
        AttachedChoice mode;
        AttachedChoice sync;
        AttachedToggle loop;
        AttachedChoice trigger;
        EnvelopeDisplay display;
        std::vector<std::unique_ptr<LabelledKnob>> knobs;
        std::vector<std::unique_ptr<AttachedChoice>> divisions; // empty where a knob has no note length
    };

    EnvelopesPage (juce::AudioProcessorValueTreeState& tree, const qv::envelope::Telemetry& telemetry,
                   std::function<double()> tempo);
    ~EnvelopesPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void update() override;

    std::vector<std::unique_ptr<Column>> columns;
    std::vector<juce::Rectangle<int>> columnBounds;
    /** The help line: the panel fills it, styles it and makes it a child. */
    juce::Label help;

protected:
    void stopDisplayClocks() override;
    void tickDisplays() override;

private:
    juce::AudioProcessorValueTreeState& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopesPage)
};

/** The caption, id suffix and grid cell of the ten stage knobs, in order. */
struct EnvelopeKnobRow
{
    const char* suffix;
    const char* caption;
    int column, row;
    const char* divisionSuffix; // null: no note length
    const char* help;
    unsigned activeModes; // bit m set: active in mode m (0 AD .. 5 Trapezoid)
};
const std::array<EnvelopeKnobRow, 10>& envelopeKnobRows();
} // namespace ui

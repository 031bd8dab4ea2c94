#pragma once

#include "JuceIncludes.h"
#include "matrix/ModulationDisplay.h"

#include <vector>

namespace ui
{
class Knob;

/** Live matrix modulation on the panel's knobs: every knob whose parameter a
    matrix destination modulates gets a ring showing where the modulated
    value is now and the range it swept over the last second or so.

    Polls the audio thread's published slots (atomics, read relaxed: one
    reading may mix two blocks, the next tick replaces it) every 33 ms on
    the message thread, turns each destination value into a position on the
    knob by the destination's display rule, and feeds the knob's tracker.
    A change of the display's generation (routes or Morph changed) restarts
    every ring's window. After each poll the reset counter moves, so the
    next slot window covers the blocks since this poll.

    The panel builds it last, after every knob exists, and destroys it
    first; it holds plain pointers to the knobs under the root it was
    connected to. */
class MatrixModulationDisplay : private juce::Timer
{
public:
    struct Connected
    {
        Knob* knob = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int destination = 0;
        juce::String parameterId;
        qv::matrix::KnobDisplay mode = qv::matrix::KnobDisplay::add;
        float scale = 1.0f;
        bool shown = false;
    };

    /** Connects the knobs under `root` and starts polling. */
    MatrixModulationDisplay (qv::matrix::ModulationDisplay& display, juce::Component& root,
                             juce::AudioProcessorValueTreeState& tree);
    ~MatrixModulationDisplay() override;

    /** Finds and records the labelled knobs under `root` that destinations name. */
    void connect (juce::Component& root, juce::AudioProcessorValueTreeState& tree);

    /** The knob position (0..1) for destination value m. */
    float valueFor (const Connected&, float m) const;

    /** One poll (the timer's; tests call it directly). */
    void timerCallback() override;
    /** Stops the display's own timer: the panel polls it on its clock. */
    void followPanelClock() { stopTimer(); }

    const std::vector<Connected>& getConnections() const noexcept { return connected; }

private:
    static bool isShowing (const juce::Component& knob);

    qv::matrix::ModulationDisplay* display;
    std::vector<Connected> connected;
    std::int32_t lastGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixModulationDisplay)
};
} // namespace ui

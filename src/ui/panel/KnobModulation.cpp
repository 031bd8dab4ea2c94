/*
 * Drives the modulation rings on the panel's knobs. The constructor walks the component tree once
 * and records each labelled knob that some matrix destination shows, together with its parameter
 * and display rule. After that, each timer tick reads the destination slots, converts value,
 * minimum and maximum to knob positions with valueFor, and passes them to the knob's tracker. The
 * tick then tells the display it has finished polling.
 */
#include "ui/panel/KnobModulation.h"

#include "ui/foundation/controls/BoundControls.h"

namespace ui
{
MatrixModulationDisplay::MatrixModulationDisplay (qv::matrix::ModulationDisplay& d, juce::Component& root,
                                                  juce::AudioProcessorValueTreeState& tree)
    : display (&d)
{
    connect (root, tree);
    startTimer (33);
}

// Stopping the timer here means no poll can run once the object is being destroyed.
MatrixModulationDisplay::~MatrixModulationDisplay() { stopTimer(); }

void MatrixModulationDisplay::connect (juce::Component& root, juce::AudioProcessorValueTreeState& tree)
{
    const auto& destinations = display->getLayout().destinations;
    // The search recurses into every child except a labelled knob, whose children are not
    // searched. A knob that several destinations list is recorded once for each of them.
    for (auto* child : root.getChildren())
    {
        auto* labelled = dynamic_cast<LabelledKnob*> (child);
        if (labelled == nullptr)
        {
            connect (*child, tree);
            continue;
        }
        for (int d = 0; d < (int) destinations.size(); ++d)
        {
            for (const auto& shown : destinations[(size_t) d].knobs)
            {
                // Entries whose display setting converts to 0 get no ring.
                if ((int) shown.display == 0 || shown.paramID != labelled->parameterId)
                    continue;
                if (auto* parameter = tree.getParameter (shown.paramID))
                    connected.push_back ({ &labelled->knob, parameter, d, shown.paramID, shown.display, shown.scale, false });
            }
        }
    }
}

float MatrixModulationDisplay::valueFor (const Connected& c, float m) const
{
    const auto& range = c.parameter->getNormalisableRange();
    // The display rule works on real parameter values. For example, with a range of 0..10 and a
    // normalised value of 0.5, v is 5; a shown value of 12 is clamped to 10, which gives a
    // position of 1.0. A NaN result falls back to the unmodulated value.
    const double v = (double) range.convertFrom0to1 (c.parameter->getValue());
    const double shown = qv::matrix::displayedValue (c.mode, c.scale, v, (double) m);
    const double limited = juce::jlimit ((double) range.start, (double) range.end, std::isnan (shown) ? v : shown);
    return range.convertTo0to1 ((float) limited);
}

bool MatrixModulationDisplay::isShowing (const juce::Component& knob)
{
    // The top-level component itself is not asked: a panel being built or
    // rendered off screen still shows its rings.
    for (auto* c = &knob; c != nullptr && c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

void MatrixModulationDisplay::timerCallback()
{
    const auto generation = display->getGeneration();
    // The reset flag is computed once per poll, so every ring restarts its window on the same
    // tick.
    const bool reset = generation != lastGeneration;
    lastGeneration = generation;

    for (auto& c : connected)
    {
        const auto& slot = display->slot (c.destination);
        if (slot.active.load (std::memory_order_relaxed))
        {
            // A hidden knob is skipped without clearing its shown flag, so its ring resumes or is
            // cleared once it becomes visible again.
            if (! isShowing (*c.knob))
                continue;
            if (slot.fresh.load (std::memory_order_relaxed))
            {
                const float a = valueFor (c, slot.value.load (std::memory_order_relaxed));
                const float p = valueFor (c, slot.minimum.load (std::memory_order_relaxed));
                const float q = valueFor (c, slot.maximum.load (std::memory_order_relaxed));
                // The minimum and maximum are ordered after conversion, because a display rule may
                // map them in reverse.
                c.knob->tracker.update (ModulationTracker::Reading { a, juce::jmin (p, q), juce::jmax (p, q) }, reset);
                c.shown = true;
            }
            else if (c.shown)
            {
                c.knob->tracker.update (std::nullopt, reset);
                c.shown = false;
            }
        }
        else if (c.shown)
        {
            c.knob->tracker.update (std::nullopt, reset);
            c.shown = false;
        }
    }

    display->finishPoll();
}
} // namespace ui

#pragma once

#include "JuceIncludes.h"
#include "ui/pages/envelope/EnvelopeShapes.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

/*  One envelope drawn as a curve on a small screen, edited by dragging
    handles on it, with a glowing dot and a short trail where the newest
    voice is.

    Stage widths follow the square root of their times, so a 10 ms attack
    beside a 4 s release is still wide enough to grab; the sustain, which has
    no time, takes about a third of the rest. A looping shape is drawn with
    its loop twice, and the dot alternates between the two drawings cycle by
    cycle, so its movement reads as going round.

    The display knows only its two sources (the shape, the playhead) and the
    parameters the shape binds to its stages; every edit is one host gesture
    on one of those. Message thread only; a 33 ms timer runs while it is
    visible, and it repaints only when the shape, the dot or the hover state
    changed. */

namespace ui
{
class EnvelopeDisplay : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    struct Segment
    {
        int stage = 0;
        float x0 = 0.0f, x1 = 0.0f;
        float fromLevel = 0.0f, toLevel = 0.0f;
        bool released = false; // plays after the key is let go
        bool repeat = false;   // the second drawing of the loop
    };

    struct Handle
    {
        juce::Point<float> position;
        juce::RangedAudioParameter* parameter = nullptr;
        bool vertical = false;
        bool curve = false;
    };

    EnvelopeDisplay();
    ~EnvelopeDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void setTraceColour (juce::Colour);
    void setShowLabels (bool);
    void setShowTimes (bool);
    /** From then on the display takes clicks itself (its children none). */
    void setEditable (bool);

    /** Re-reads shape and playhead; the timer calls it, and every drag step. */
    void update();

    /** Stops the display's own timer for good: its page ticks it (update())
        on the panel's clock from now on. */
    void followPanelClock();
    void layOut();
    juce::Point<float> pointAt (const Segment&, float t) const;

    std::function<EnvelopeShape()> shapeSource;
    std::function<std::optional<EnvelopePlayhead>()> playheadSource;

    // Read by tests and by the owner; written only by the display.
    const EnvelopeShape& currentShape() const noexcept { return shape; }
    const std::vector<Segment>& currentSegments() const noexcept { return segments; }
    const std::vector<Handle>& currentHandles() const noexcept { return handles; }
    float releaseMarkerX() const noexcept { return releaseX; }
    int handleUnderMouse() const noexcept { return hoverHandle; }
    int draggedHandle() const noexcept { return dragHandle; }
    int trailLength() const noexcept { return trailCount; }
    juce::Point<float> dot() const noexcept { return trail[0]; }

    /** The handle nearest a point and closer than 9 px, else -1. */
    int handleAt (juce::Point<float>) const;

    /** The plot area as every routine computes it from the size and shape. */
    struct Plot
    {
        float top = 0.0f, height = 0.0f, left = 5.0f, width = 0.0f, band = 0.0f;
        float yOf (float level) const { return top + height - level * height; }
    };
    Plot plot() const;

private:
    void timerCallback() override;
    void placeDot (const EnvelopePlayhead&);
    void anchorDrag (const juce::MouseEvent&);
    void endDrag();
    void paintLabels (juce::Graphics&, const Plot&);
    void paintHandles (juce::Graphics&);
    void paintReadout (juce::Graphics&);
    void paintPlayhead (juce::Graphics&);

    EnvelopeShape shape;
    std::vector<Segment> segments;
    std::vector<Handle> handles;
    bool editable = false;
    bool panelClock = false;
    bool hovering = false;
    int hoverHandle = -1;
    int dragHandle = -1;
    float dragStartValue = 0.0f;
    juce::Point<float> dragStartPosition;
    bool dragFine = false;
    // The handle a drag holds, kept apart from its index: a relayout mid-drag
    // may drop a curve diamond and shift the indices after it.
    std::optional<Handle> dragged;
    float releaseX = -1.0f;
    juce::Colour traceColour { 0xffb07cd8 };
    bool showLabels = false;
    bool showTimes = true;
    std::optional<EnvelopePlayhead> playhead;
    std::array<juce::Point<float>, 10> trail {};
    int trailCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeDisplay)
};
} // namespace ui

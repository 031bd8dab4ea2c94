#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <functional>

namespace ui
{
/*  A small two-bar meter: IN, a linear peak shown in dB over 60 dB that
    falls at most 0.02 of its length per paint, and OUT, a 0..1 level shown
    as read. Says "no input" once the input has stayed at or below 0.001 for
    2 s (and until it first rises above it).

    Message thread; timer period 33 ms for the whole life; the levels are
    atomics the audio thread writes, read with single relaxed loads. */
class LevelMeter : public juce::Component, public juce::Timer
{
public:
    using Reader = std::function<float()>;

    LevelMeter (const std::atomic<float>& inputLevel, const std::atomic<float>* outputLevel, juce::Colour outColour);
    /** Over readers, for levels a unit publishes behind its own accessors
        (each reader one relaxed atomic load); an empty output: no OUT bar. */
    LevelMeter (Reader inputLevel, Reader outputLevel, juce::Colour outColour);
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    /** The tick with a given millisecond clock, for tests. */
    void tick (juce::uint32 nowMilliseconds);

    /** Segments of a segmented bar `width` px wide (8 at least). */
    static int segmentsFor (float width) noexcept;

    Reader input, output;
    juce::Colour outColour;
    float shownInput = 0.0f;
    juce::uint32 lastActive = 0;
    bool noInput = false;

private:
    void drawBar (juce::Graphics&, juce::Rectangle<float> area, float value, juce::Colour colour, const juce::String& label, bool isInput);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace ui

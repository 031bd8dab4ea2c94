#pragma once

#include "JuceIncludes.h"

#include <functional>
#include <vector>

namespace ui
{
/*  A small oscilloscope that imitates a phosphor screen: each 33 ms frame
    pulls the newest samples through a source, scales them by an automatic
    gain and strokes them onto a persistent image whose old content fades by
    alpha 0.72 per frame, so a held note stands and decays in brightness.

    The gain drops to a louder signal at once and rises at most 0.2 dB per
    frame, never past 1000. Without a signal the trace fades out and then
    the scope repaints nothing. Frames are taken only while the scope shows
    (at rest without asking the window system, which costs a round trip);
    `takeFrame` is public so the frame can be driven without the timer.
    Message thread only; the source reads the engine's atomic buffer. */
class PhosphorScope : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    using Source = std::function<int (float*, int)>;

    explicit PhosphorScope (Source source);
    ~PhosphorScope() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void takeFrame();

    static constexpr int capacity = 1024;
    static constexpr float riseLimit = 1.023293f;
    static constexpr float gainCeiling = 1000.0f;
    /** Frames after the last trace until its brightest pixel (alpha 255) has faded to nothing. */
    static constexpr int framesToFadeOut = 24;

    Source source;
    juce::Image image;
    std::vector<float> samples;
    float gain = 1.0f;
    bool autoGain = true;
    bool hadTrace = false;
    int frameCount = 0;
    juce::String caption;

private:
    void takeFrame (bool onlyIntoAShownWindow);

    int fadingFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorScope)
};
} // namespace ui

#pragma once

#include "JuceIncludes.h"
#include "engine/global/JoystickRecorder.h"

#include <deque>
#include <vector>

namespace ui
{
/*  The x/y pad that plays the joystick source of the matrix: two parameters
    moved together by one knob, a fading trail, a readout, and REC / PLAY /
    SYNC for the engine's gesture recorder.

    The recorder records and plays on the audio thread; the pad only stores
    requests into its atomics and mirrors it on a 33 ms timer, which runs for
    the pad's whole life. The recorded path is copied (at most 256 points)
    under the recorder's spin lock, and only when its change counter moves,
    so a finished, loaded or cleared take shows within one tick.

    Message thread only. A pad too small for its 14 px margins has no inner
    square: the pointer then leaves the parameters alone. */
class Joystick : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    Joystick (juce::AudioProcessorValueTreeState& tree, const juce::String& xId, const juce::String& yId);
    ~Joystick() override;

    void setRecorder (qv::JoystickRecorder& recorder);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int pathPoints = 256;
    static constexpr int trailPoints = 14;

    /** The pad square, its inner square's side and centre. */
    struct Geometry
    {
        float x0 = 0, y0 = 0, s = 0, c = 0, cx = 0, cy = 0;
    };
    Geometry geometry() const noexcept;

    juce::RangedAudioParameter* xParameter = nullptr;
    juce::RangedAudioParameter* yParameter = nullptr;
    juce::Point<float> shown;
    juce::Point<float> anchorValue, anchorPoint;
    /** Whether the drag under way is fine (Shift), and how far the knob sits
        from the pointer in a plain drag (zero until Shift was let go). */
    bool dragFine = false;
    juce::Point<float> pointerOffset;
    std::deque<juce::Point<float>> trail;
    qv::JoystickRecorder* recorder = nullptr;
    juce::TextButton rec { "REC" }, play { "PLAY" }, sync { "SYNC" };
    std::vector<juce::Point<float>> path;
    int lastChangeCount = -1;

private:
    float realValue (juce::RangedAudioParameter*) const;
    void write (float x, float y);
    void applyPointer (juce::Point<float>);
    /** Buttons and path from the recorder; the position while it plays. True when the path changed. */
    bool followRecorder (float& x, float& y);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Joystick)
};
} // namespace ui

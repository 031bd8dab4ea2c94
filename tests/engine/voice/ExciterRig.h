#pragma once

#include "engine/ProcessorRig.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <vector>

namespace testsupport
{
/** The whole instrument set up so that what comes out is the plucked string
    alone: both voice filters off, no darkening of soft notes, a one-second
    decay. Macro 1 stands at 1, so a pin from it hands its column the pin's
    depth once the macro's 20 ms smoothing has settled, which play() waits
    for. Two rigs playing the same script draw the same burst (the project
    seed and the timeline are the same), so the ratio of their partials is
    what their settings changed, whatever the noise. */
struct ExciterRig : ProcessorRig
{
    explicit ExciterRig (double rate = 48000.0) : ProcessorRig (rate)
    {
        set ("f1type", 0.0f);
        set ("f2type", 0.0f);
        set ("velocityBrightness", 0.0f);
        set ("decay", 1.0f);
        set ("macro1", 1.0f);
    }

    /** Half a second of silence first (the macro within e^-25 of 1), then the script. */
    std::vector<float> play (double seconds, const std::vector<Event>& script)
    {
        render (0.5, {});
        return render (seconds, script);
    }

    /** The external input at the highest frequency there is, +-amplitude on
        alternate samples: the excitation high-pass and the output stage pass
        it unchanged, so its envelope in the output is whatever gated it. */
    void feedAlternating (float amplitude)
    {
        input = [amplitude] (juce::AudioBuffer<float>& buffer, int start)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, ((start + i) & 1) != 0 ? -amplitude : amplitude);
        };
    }

    /** A sine at frequency (Hz) into both input channels. */
    void feedSine (double frequency, float amplitude)
    {
        const double w = 2.0 * M_PI * frequency / sampleRate;
        input = [w, amplitude] (juce::AudioBuffer<float>& buffer, int start)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, amplitude * (float) std::sin (w * (start + i)));
        };
    }
};

/** The level of partial k of a note at f (Hz), over 16 periods from the time from (s). */
inline double partialLevel (const std::vector<float>& x, double sampleRate, double f, int k, double from)
{
    const int window = (int) std::lround (16.0 * sampleRate / f);
    return std::abs (demodulate (x, sampleRate, k * f, (int) std::lround (from * sampleRate), window));
}
} // namespace testsupport

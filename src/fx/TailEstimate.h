#pragma once

#include "fx/Parameters.h"

#include <array>

namespace qv::matrix
{
class PinState;
}

namespace qv::fx
{
/** How long the instrument keeps sounding after its input stops: what the
    host is told so it keeps rendering a bounce's tail. The string's ring at
    the modulated decay and release, plus each switched-on effect's own
    tail: the look-ahead, the chorus's window, the flanger's and the
    delay's repeats until their feedback has fallen by 90 dB, the reverb's
    longest band at its modulated decay. Modulation counts at its largest
    possible depth over both pin sets. A freeze, or a delay feedback that
    reaches 1, gives the cap of an hour. */
struct TailEstimate
{
    static constexpr double cap = 3600.0;
    /** How much longer a reverb tail with shimmer can take to fall than its
        decay times say: the shimmer gives back part of what the lines lose.
        Measured at its slowest (an octave in the smallest room at the
        longest decays) it falls 12.5 times more slowly. */
    static constexpr double shimmerStretch = 16.0;

    std::array<float, param::count> values {}; // effect parameters, engine values
    float decay = 4.0f;                        // the string's decay and release, seconds
    float release = 0.3f;
    // Sums over all sources of the larger pin depth of sets A and B.
    float depthDecay = 0.0f, depthRelease = 0.0f, depthFlangerFeedback = 0.0f;
    float depthDelayFeedback = 0.0f, depthDelayPrism = 0.0f, depthReverbDecay = 0.0f, depthReverbShimmer = 0.0f;
    int splitterSize = 256;     // N
    int flangerLatency = 120;   // D
    bool harmonicTremoloLive = true;
    bool flangerLive = true;
    double sampleRate = 48000.0;
    double bpm = 120.0;

    /** Reads the effect values from a bound set and the depths from the pins. */
    void read (const Parameters& effects, const qv::matrix::PinState& pins);

    double seconds() const noexcept;
};
} // namespace qv::fx

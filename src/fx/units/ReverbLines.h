#pragma once

#include "fx/parts/RingReach.h"
#include "fx/units/ReverbBiquad.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv::fx::reverb
{
/** The reverb's sixteen feedback lines and their Householder mix.

    Each line's output splits into three bands (below 250 Hz, up to 4 kHz,
    above) with two Butterworth low-passes whose parts add back to the
    output exactly, and every band is scaled by the gain that makes it fall
    60 dB in its own decay time, worked out from the line's length so that
    long and short lines decay alike. Changing the size glides the lengths
    (a fraction of the gap per sample) rather than jumping them, so the tail
    bends in pitch instead of clicking. The Householder mix (each line minus
    twice the mean of all sixteen) keeps the loop lossless, so the band gains
    alone set the decay, and freeze (all gains 1) holds the tail for good. */
class LineNetwork
{
public:
    static constexpr int lineCount = 16;

    void prepare (double sampleRate);
    void clear() noexcept;

    /** Sets the target lengths for a size scale (0.25..1.5); a line not yet
        used takes its target at once. */
    void setSize (double scale) noexcept;
    bool isGliding() const noexcept { return gliding; }

    /** The three band gains of every line from its current length; decay
        times in seconds. Freeze makes every gain 1. While the lengths glide
        the gains follow them sample by sample. */
    void setDecays (double low, double mid, double high, bool freeze) noexcept;

    /** One sample: lengths take their glide step, outputs are read and
        filtered into y (16 values). */
    void read (float* y) noexcept;

    /** One sample: the Householder mix of y plus the input u, with alternating
        signs, soft-clipped into the lines. */
    void write (const float* y, float u) noexcept;

    int ringLength() const noexcept { return mask + 1; }
    double currentLength (int line) const noexcept { return lengths[(size_t) line]; }
    double targetLength (int line) const noexcept { return targets[(size_t) line]; }
    /** A line's gain in band 0 (low), 1 (mid) or 2 (high). */
    float gain (int line, int band) const noexcept
    {
        return gains[(size_t) std::clamp (band, 0, 2)][(size_t) line];
    }

    static const std::array<double, lineCount> baseMilliseconds;

private:
    void followLengths (const std::array<double, lineCount>& moved) noexcept;

    double sampleRate = 48000.0;
    std::vector<float> rings; // lineCount rings of (mask + 1) samples, one after another
    int mask = 0;
    int write_ = 0;
    RingReach reach;
    bool gliding = false;
    // What the targets and gains were last worked out for: a run that
    // changes neither (most runs) skips that work.
    double sizeScale = -1.0;
    std::array<double, 4> decaySettings {};
    bool lengthsMoved = true;
    bool frozen = false;
    std::array<double, 3> rates {}; // log2 of the gain per sample of length, per band
    Biquad lowSplit, midSplit;
    // Double, so that the last steps of a glide (a fraction of a sample over a
    // length in the thousands) still move the length and the glide ends.
    std::array<double, lineCount> lengths {}, targets {};
    // Per band (low, mid, high), per line; and the two split filters'
    // memories per line. Kept band by band rather than line by line, so that
    // the sixteen lines' filtering runs as one vectorised loop.
    using PerLine = std::array<float, lineCount>;
    std::array<PerLine, 3> gains {};
    PerLine lowMemory1 {}, lowMemory2 {}, midMemory1 {}, midMemory2 {};
};
} // namespace qv::fx::reverb

#include "fx/parts/PitchShifter.h"

#include "fx/parts/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
void PitchShifter::prepare (double sampleRate, double windowSeconds, double crossfadeSeconds)
{
    const auto sizes = ShifterSizes::at (sampleRate, windowSeconds, crossfadeSeconds);
    window = sizes.window;
    crossfade = sizes.crossfade;
    search = sizes.search;
    templateLength = sizes.templateLength;
    templateSamples.assign ((size_t) templateLength, 0.0f);
    ring.assign ((size_t) sizes.ringLength, 0.0f);
    mask = sizes.ringLength - 1;
    reset();
}

void PitchShifter::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    delayNow = 0.5 * window + 2.0;
    delayBefore = 0.0;
    crossfading = false;
    crossfadeCounter = 0;
}

float PitchShifter::read (double delay) const noexcept
{
    return readDelay (ring.data(), mask, writeIndex, delay);
}

double PitchShifter::score (double firstDelay) const noexcept
{
    double correlation = 0.0, energy = 0.0;
    const bool whole = firstDelay == std::floor (firstDelay);
    for (int k = 0; k < templateLength; ++k)
    {
        const double d = firstDelay + k;
        const double s = whole ? (double) ring[(size_t) ((writeIndex - 1 - (int) d) & mask)] : (double) read (d);
        correlation += templateSamples[(size_t) k] * s;
        energy += s * s;
    }
    return correlation / std::sqrt (1e-12 + energy);
}

void PitchShifter::splice (double delta) noexcept
{
    delayBefore = delayNow;
    for (int k = 0; k < templateLength; ++k)
        templateSamples[(size_t) k] = read (delayBefore + k);

    const double refined = bestSpliceDelay (delta, window, search, [this] (double d) { return score (d); });

    delayNow = refined;
    crossfading = true;
    crossfadeCounter = 0;

    // At large ratios the next splice can follow a crossfade at once, with
    // the old read point already close to the newest sample (or the oldest):
    // that crossfade is shortened so the old point never runs off the ring,
    // where it would stick and replay the input at its own pitch.
    const double room = delta < 0.0 ? delayBefore / -delta : ((double) (mask - 4) - delayBefore) / delta;
    fadeLength = std::max (1, std::min (crossfade, (int) room));
}

float PitchShifter::process (float x, float ratio) noexcept
{
    ring[(size_t) writeIndex] = x;
    writeIndex = (writeIndex + 1) & mask;

    const double delta = 1.0 - (double) ratio;
    delayNow += delta;

    if (crossfading)
    {
        delayBefore += delta;
    }
    else
    {
        const double predicted = delayNow + delta * crossfade;
        const bool needed = (delta < 0.0 && predicted < 2.0) || (delta > 0.0 && predicted > window + 2.0);
        if (! needed)
            return read (delayNow);
        splice (delta);
    }

    const double u = 0.5 - 0.5 * std::cos (3.14159265358979323846 * crossfadeCounter / fadeLength);
    const float out = (float) ((1.0 - u) * read (delayBefore) + u * read (delayNow));
    if (++crossfadeCounter >= fadeLength)
        crossfading = false;
    return out;
}
} // namespace qv::fx

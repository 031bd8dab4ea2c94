#include "fx/parts/PitchShifter.h"

#include "fx/parts/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
namespace
{
/** What a shifter's window and crossfade in seconds come to in samples: the
    window, the crossfade, the splice search, the template a splice matches
    and the ring (a power of two) that holds a window and a template with
    room for the interpolator. */
struct ShifterSizes
{
    double window;
    int crossfade, search, templateLength, ringLength;

    static ShifterSizes at (double sampleRate, double windowSeconds, double crossfadeSeconds) noexcept
    {
        ShifterSizes z {};
        z.window = std::max (sampleRate * windowSeconds, 64.0);
        z.crossfade = std::max ((int) (sampleRate * crossfadeSeconds), 16);
        z.search = std::max (std::min ((int) (sampleRate * 0.0125), (int) (z.window * 0.4)), 16);
        z.templateLength = std::max ((int) (sampleRate * 0.006), 32);
        z.ringLength = 1;
        while (z.ringLength < (int) (z.window + z.templateLength) + 68)
            z.ringLength *= 2;
        return z;
    }
};

/** Where a splice lands: the best of the whole-sample candidates in the
    search (from the far end of the window when the read point falls behind),
    refined a quarter sample either side. `score` rates a first delay. */
template <typename Score>
double bestSpliceDelay (double delta, double window, int search, Score&& score) noexcept
{
    const int base = delta < 0.0 ? (int) std::lround (window + 2.0) : 2;
    const int step = delta < 0.0 ? -1 : 1;
    double best = (double) base, bestScore = -1e30;
    for (int j = 0; j <= search; ++j)
    {
        const int candidate = base + step * j;
        const double s = score ((double) candidate);
        if (s > bestScore)
        {
            bestScore = s;
            best = candidate;
        }
    }

    const double whole = std::floor (best);
    double refined = best;
    for (int e = -3; e <= 3; ++e)
    {
        if (e == 0)
            continue; // the whole-sample candidate already scored
        const double candidate = whole + 0.25 * e;
        const double s = score (candidate);
        if (s > bestScore)
        {
            bestScore = s;
            refined = candidate;
        }
    }
    return refined;
}
} // namespace

void PitchShifters::prepare (double sampleRate, double windowSeconds, double crossfadeSeconds)
{
    const auto sizes = ShifterSizes::at (sampleRate, windowSeconds, crossfadeSeconds);
    window = sizes.window;
    crossfade = sizes.crossfade;
    search = sizes.search;
    templateLength = sizes.templateLength;
    templateSamples.assign ((size_t) templateLength, 0.0f);
    reach.size (ring, (size_t) sizes.ringLength, writeIndex);
    mask = sizes.ringLength - 1;
    reset();
}

void PitchShifters::reset() noexcept
{
    reach.clear (ring, mask + 1, writeIndex);
    for (auto& reader : readers)
    {
        reader.delayNow = 0.5 * window + 2.0;
        reader.delayBefore = 0.0;
        reader.crossfading = false;
        reader.crossfadeCounter = 0;
    }
}

void PitchShifters::push (float x) noexcept
{
    ring[(size_t) writeIndex] = x;
    writeIndex = (writeIndex + 1) & mask;
    reach.advanced (writeIndex);
}

float PitchShifters::read (double delay) const noexcept
{
    return readDelay (ring.data(), mask, writeIndex, delay);
}

double PitchShifters::score (double firstDelay) const noexcept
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

void PitchShifters::splice (Reader& reader, double delta) noexcept
{
    // The splice lands where the waveform at the far end of the window best
    // matches what plays now, refined to a quarter sample.
    reader.delayBefore = reader.delayNow;
    for (int k = 0; k < templateLength; ++k)
        templateSamples[(size_t) k] = read (reader.delayBefore + k);

    const double refined = bestSpliceDelay (delta, window, search, [this] (double d) { return score (d); });

    reader.delayNow = refined;
    reader.crossfading = true;
    reader.crossfadeCounter = 0;

    // At large ratios the next splice can follow a crossfade at once, with
    // the old read point already close to the newest sample (or the oldest):
    // that crossfade is shortened so the old point never runs off the ring,
    // where it would stick and replay the input at its own pitch.
    const double room = delta < 0.0 ? reader.delayBefore / -delta : ((double) (mask - 4) - reader.delayBefore) / delta;
    reader.fadeLength = std::max (1, std::min (crossfade, (int) room));
}

float PitchShifters::shift (int j, float ratio) noexcept
{
    auto& reader = readers[(size_t) j];
    const double delta = 1.0 - (double) ratio;
    reader.delayNow += delta;

    if (reader.crossfading)
    {
        reader.delayBefore += delta;
    }
    else
    {
        const double predicted = reader.delayNow + delta * crossfade;
        const bool needed = (delta < 0.0 && predicted < 2.0) || (delta > 0.0 && predicted > window + 2.0);
        if (! needed)
            return read (reader.delayNow);
        splice (reader, delta);
    }

    const double u = 0.5 - 0.5 * std::cos (3.14159265358979323846 * reader.crossfadeCounter / reader.fadeLength);
    const float out = (float) ((1.0 - u) * read (reader.delayBefore) + u * read (reader.delayNow));
    if (++reader.crossfadeCounter >= reader.fadeLength)
        reader.crossfading = false;
    return out;
}

void PitchShifters::idle (int j, float ratio) noexcept
{
    if (ratio != 1.0f)
    {
        shift (j, ratio);
        return;
    }
    // At ratio 1 the read points stand still and no splice comes due: only a
    // crossfade under way counts on.
    auto& reader = readers[(size_t) j];
    if (reader.crossfading && ++reader.crossfadeCounter >= reader.fadeLength)
        reader.crossfading = false;
}
} // namespace qv::fx

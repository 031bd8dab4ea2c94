#include "fx/units/ReverbCore.h"

#include <algorithm>
#include <cmath>

namespace qv::fx::reverb
{
namespace
{
// The mean of the sixteen lines' base lengths, seconds.
constexpr double meanLineSeconds = 0.064825;

/** The shimmer's largest feed per square root of (mean line length / decay),
    by interval. Measured at full shimmer with 30 s decays in the smallest,
    the default and the largest room: a shift in unison or by an octave lands
    on the partials already ringing (an octave up or down of a harmonic tone
    is another of its harmonics) and adds in phase with them, so the tail runs
    away from a feed of about 1 (unison, smallest room) or 2 (octave,
    smallest room); any other interval lands between the partials and adds
    only power, and no tail rose up to 4.5. Each is held at about half of
    where it runs away. */
double lossShare (double ratio) noexcept
{
    const auto near = [ratio] (double r) { return std::abs (ratio / r - 1.0) < 1.0e-3; };
    if (near (1.0))
        return 0.5;
    if (near (2.0) || near (0.5))
        return 1.0;
    return 3.0;
}
} // namespace

float shimmerFeed (float amount, double ratio, double sizeScale, double longestDecay, bool freeze) noexcept
{
    if (freeze || ! (amount > 0.0f))
        return 0.0f;
    const double bound = lossShare (ratio) * std::sqrt (sizeScale * meanLineSeconds / std::max (longestDecay, 0.05));
    return amount * (float) std::min (1.0, bound / 0.7);
}

void Core::prepare (double fs, int)
{
    sampleRate = fs;
    lines.prepare (fs);
    resonators.prepare (fs);
    bloomSeries.prepare (fs, 0.45);
    diffusionSeries.prepare (fs, 0.02);
    diffusionSeries.setDelays ({ fs * 0.0043, fs * 0.0061, fs * 0.0087, fs * 0.0113 });
    int length = 1;
    while (length < (int) (0.3 * fs) + 4)
        length <<= 1;
    predelayMask = length - 1;
    predelayReach.size (predelayRing, (size_t) length, predelayWrite);
    shimmerHighPass = Biquad::highPass (fs, 80.0);
    shifter.prepare (fs, 0.08, 0.02);
    wetLevel.prepare (fs, 0.02);
    fade.prepare (fs);
    clear();
}

void Core::clear() noexcept
{
    lines.clear();
    resonators.clear();
    bloomSeries.clear();
    diffusionSeries.clear();
    predelayReach.clear (predelayRing, predelayMask + 1, predelayWrite);
    shimmerState = {};
    shifter.reset();
    wetLevel.reset();
}

void Core::process (float* left, float* right, int n, const Settings& settings, const HeldNotes& notes) noexcept
{
    if (n <= 0 || ! fade.begin (settings.on))
        return;
    if (fade.wokeUp())
        clear();

    lines.setSize (settings.sizeScale);
    processRun (left, right, n, settings, notes);
    fade.end();
}

void Core::processRun (float* left, float* right, int n, const Settings& s, const HeldNotes& notes) noexcept
{
    lines.setDecays (s.decayLow, s.decayMid, s.decayHigh, s.freeze);

    const float damping = (float) std::clamp (0.7 * s.toneDecay / s.decayMid + 0.3, 0.3, 1.0);
    resonators.design ({ s.tuneNotes, s.freeze, damping, s.decayMid });

    const bool perSampleNotes = notes.perSampleNotes != nullptr && notes.perSampleCounts != nullptr;
    const auto claimAt = [&] (int i)
    {
        if (perSampleNotes)
            resonators.claim (notes.perSampleNotes + 16 * i, notes.perSampleCounts[i]);
        else
            resonators.claim (notes.notes, notes.notes != nullptr ? notes.count : 0);
    };
    if (s.tuneNotes)
        claimAt (0);

    const bool bloom = s.bloom > 0.0f;
    if (bloom)
    {
        const double b = s.bloom * sampleRate;
        bloomSeries.setDelays ({ b * 0.083, b * 0.131, b * 0.197, b * 0.293 });
    }
    const float shimmerGain = shimmerFeed (s.shimmer, s.shimmerRatio, s.sizeScale, std::max ({ s.decayLow, s.decayMid, s.decayHigh }), s.freeze);
    const bool shimmer = shimmerGain > 0.0f;
    const double predelay = std::clamp (s.predelay, 0.0, (double) (predelayMask - 4));

    std::array<float, LineNetwork::lineCount> y {};
    for (int i = 0; i < n; ++i)
    {
        if (s.tuneNotes && perSampleNotes && i > 0)
            claimAt (i);

        const float m = s.freeze ? 0.0f : 0.5f * (left[i] + right[i]);
        predelayRing[(size_t) predelayWrite] = m;
        predelayWrite = (predelayWrite + 1) & predelayMask;
        predelayReach.advanced (predelayWrite);
        const float x = readDelay (predelayRing.data(), predelayMask, predelayWrite, predelay);

        float even = 0.0f, odd = 0.0f;
        if (resonators.anyActive())
            resonators.process (x, even, odd);

        float u = bloom ? bloomSeries.process (x, 0.6f) : x;
        u = diffusionSeries.process (u, s.diffusion);

        lines.read (y.data());
        if (shimmer)
        {
            const float h = shimmerState.process (shimmerHighPass, y[0] + y[5]);
            u += shimmerGain * shifter.process (h, (float) s.shimmerRatio);
        }
        lines.write (y.data(), u);

        const float w = 0.35f * wetLevel.next (s.mix) * fade.next();
        left[i] += w * (y[0] - y[2] + y[4] - y[6] + y[8] - y[10] + y[12] - y[14] + 2.0f * even + odd);
        right[i] += w * (y[1] - y[3] + y[5] - y[7] + y[9] - y[11] + y[13] - y[15] + 2.0f * odd + even);
    }
}
} // namespace qv::fx::reverb

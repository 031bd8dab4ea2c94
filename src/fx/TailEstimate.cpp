/*
 * Turns the effect settings and the modulation pins into how many seconds of tail to report.
 * read() copies every effect parameter and, for seven destinations, the summed pin depth; the
 * owner sets decay, release, sizes, live flags, rate and tempo directly, and seconds() then adds
 * each switched-on effect's tail to the string's ring. A freeze or an unending feedback drives the
 * sum to infinity, which the final clamp turns into the cap.
 */
#include "fx/TailEstimate.h"

#include "fx/parts/Divisions.h"
#include "matrix/Layout.h"
#include "matrix/PinState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::fx
{
namespace
{
// A destination id the layout does not know adds nothing: the depth is 0.
float depthInto (const qv::matrix::PinState& pins, const char* destinationId)
{
    const auto& layout = pins.getLayout();
    const int d = layout.findDestination (destinationId);
    if (d < 0)
        return 0.0f;
    float sum = 0.0f;
    for (int s = 0; s < layout.numSources(); ++s)
    {
        const int cell = layout.cellIndex (s, d);
        sum += std::max (std::abs (pins.getPinA (cell)), std::abs (pins.getPinB (cell)));
    }
    return sum;
}

/** Repeats until a feedback of w has fallen by 90 dB, plus the first. */
double repeats (double w) noexcept
{
    if (w == 0.0)
        return 1.0;
    if (std::abs (w) >= 1.0)
        return std::numeric_limits<double>::infinity();
    // Solves |w|^(n-1) = -90 dB for n: at w = 0.5, 20 log10 0.5 is about -6.02, so 1 + 90 / 6.02
    // gives about 15.95 repeats.
    return 1.0 - 90.0 / (20.0 * std::log10 (std::abs (w)));
}
} // namespace

void TailEstimate::read (const Parameters& effects, const qv::matrix::PinState& pins)
{
    for (int i = 0; i < param::count; ++i)
        values[(size_t) i] = effects.value (i);
    depthDecay = depthInto (pins, "decay");
    depthRelease = depthInto (pins, "release");
    depthFlangerFeedback = depthInto (pins, "flfeedback");
    depthDelayFeedback = depthInto (pins, "dlfeedback");
    depthDelayPrism = depthInto (pins, "dlprism");
    depthReverbDecay = depthInto (pins, "rvdecay");
    depthReverbShimmer = depthInto (pins, "rvshimmer");
}

double TailEstimate::seconds() const noexcept
{
    const auto v = [this] (int index) { return (double) values[(size_t) index]; };
    const auto on = [&] (int index) { return v (index) > 0.5; };
    const double infinite = std::numeric_limits<double>::infinity();

    double e = 0.0;
    if (on (param::htOn))
        e = ((harmonicTremoloLive ? 0 : splitterSize) + (flangerLive ? 0 : flangerLatency)) / std::max (sampleRate, 1.0);
    if (on (param::chOn))
        e += 0.045;
    if (on (param::flOn))
        e += 0.08 * repeats (std::min (std::abs (v (param::flFeedback)) + depthFlangerFeedback, 0.95));

    bool frozen = false;
    if (on (param::dlOn))
    {
        if (on (param::dlFreeze))
        {
            e = infinite;
            frozen = true;
        }
        else
        {
            double t;
            if (on (param::dlSync))
            {
                // The longer of the two divisions: the table is in menu order,
                // not in order of length.
                const double quarters = std::max (quartersOfDivision ((int) v (param::dlDivL)),
                                                  quartersOfDivision ((int) v (param::dlDivR)));
                // A division of 2 quarters at 120 BPM gives 2 x 60 / 120 = 1 s, held to 4 s at
                // most.
                t = std::min (quarters * 60.0 / std::max (bpm, 1.0), 4.0);
            }
            else
            {
                t = std::min (std::max (v (param::dlTimeL), v (param::dlTimeR)) * 0.001, 4.0);
            }
            const int transform = (int) v (param::dlTransform);
            double repeat = t + (transform == 3 ? 2.0 * t : transform == 1 ? 0.025 : 0.0);
            repeat += 0.3 * std::min (depthDelayPrism + std::abs (v (param::dlPrism)), 1.0);
            // A summed feedback that reaches 1 makes repeats() infinite, so the result clamps to
            // the cap.
            e += repeat * repeats (std::min (depthDelayFeedback + v (param::dlFeedback), 1.0));
        }
    }

    if (! frozen && on (param::rvOn))
    {
        if (on (param::rvFreeze))
            e = infinite;
        else
        {
            // A shimmer gives back part of what the lines lose, so the tail
            // falls more slowly than its decay times say.
            const bool shimmer = v (param::rvShimmer) + depthReverbShimmer > 0.0;
            // Each 0.25 of decay depth doubles the time (2^(4 x 0.25) = 2), and shimmer multiplies
            // it by shimmerStretch.
            e += 1.5 * std::exp2 (4.0 * depthReverbDecay) * (shimmer ? shimmerStretch : 1.0)
                     * std::max ({ v (param::rvDecayLow), v (param::rvDecayMid), v (param::rvDecayHigh) })
                 + 0.001 * v (param::rvPredelay);
        }
    }

    const double ring = std::min (std::exp2 (4.0 * depthDecay) * decay, std::exp2 (4.0 * depthRelease) * release);
    const double total = 1.5 * ring + e + 0.3298210194957425;
    // A NaN, as when a zero repeat time meets infinite repeats, also reports the cap.
    return std::isnan (total) ? cap : std::min (total, cap);
}
} // namespace qv::fx

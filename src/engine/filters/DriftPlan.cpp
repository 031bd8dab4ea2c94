#include "engine/filters/VoiceFilters.h"

#include <cstring>

#include "engine/filters/BankControls.h"

/*  The drift of a chunk planned ahead for the ladders side by side: for the
    voices whose controls hold still over the chunk, every group's drift
    smoothing runs lane by lane at once, and the frames where a factor is
    renewed (and the factors) are written down for the ladders' loop. */

namespace qv::filters
{
using namespace bankparts;

void Bank::planDrift (Bank* const* banks, const Controls* const* controls, int numVoices, const unsigned* steadyLanes,
                      int frames, DriftPlan* const* plans) noexcept
{
    // advanceDrift for frames 1 to frames - 1, every group's lanes side by
    // side: the smoothing is one short chain per voice, and the chains of
    // all the groups overlap. A target is renewed at most once in a chunk
    // (every driftPeriod samples), a factor every factorPeriod samples at
    // fixed frames.
    static_assert (driftPeriod > chunkFrames, "one target per chunk at most");
    constexpr int maxGroups = std::max (groupsSideBySide, wideGroupsSideBySide);
    constexpr int maxVoices = lanes * maxGroups;
    numVoices = std::clamp (numVoices, 0, maxVoices);
    const auto numGroups = (numVoices + lanes - 1) / lanes;
    const auto steady = [&] (int v) { return ((steadyLanes[v / lanes] >> (v % lanes)) & 1u) != 0; };
    alignas (16) float smoothed[maxVoices] {}, coefficient[maxVoices] {}, renewTargetAt[maxVoices] {};
    alignas (16) LaneMask::ElementType before[maxVoices] {}, after[maxVoices] {};
    for (int v = 0; v < numGroups * lanes; ++v)
    {
        renewTargetAt[v] = (float) frames;
        if (v >= numVoices || ! steady (v))
            continue;
        auto& bank = *banks[v];
        smoothed[v] = bank.smoothedDrift;
        coefficient[v] = bank.driftCoefficient;
        auto target = bank.driftTarget;
        std::memcpy (&before[v], &target, sizeof (float));
        const auto at = 1 + std::max (bank.driftCountdown, 0);
        if (at < frames)
        {
            renewTargetAt[v] = (float) at;
            target = nextRandom (bank.driftState);
            bank.driftTarget = target;
            bank.driftCountdown = driftPeriod - (frames - at);
        }
        else
        {
            bank.driftCountdown -= frames - 1;
        }
        std::memcpy (&after[v], &target, sizeof (float));
    }

    // Each lane's target by its bits: before its renewal the old one, from
    // it on the new one.
    alignas (16) float smoothedAt[chunkFrames][maxVoices];
    const auto none = Lanes::expand (0.0f);
    for (int i = 1; i < frames; ++i)
    {
        const auto frame = Lanes::expand ((float) i);
        for (int g = 0; g < numGroups; ++g)
        {
            const auto first = g * lanes;
            const auto renewed = Lanes::greaterThanOrEqual (frame, Lanes::fromRawArray (renewTargetAt + first));
            const auto bits = (LaneMask::fromRawArray (after + first) & renewed)
                            | (LaneMask::fromRawArray (before + first) & ~renewed);
            const auto target = none | bits;
            const auto current = Lanes::fromRawArray (smoothed + first);
            (current + (target - current) * Lanes::fromRawArray (coefficient + first)).copyToRawArray (smoothed + first);
            std::memcpy (smoothedAt[i] + first, smoothed + first, sizeof (float) * (size_t) lanes);
        }
    }

    for (int g = 0; g < numGroups; ++g)
        std::fill (plans[g]->renewed, plans[g]->renewed + frames, 0u);
    for (int v = 0; v < numVoices; ++v)
    {
        if (! steady (v))
            continue;
        auto& bank = *banks[v];
        auto& plan = *plans[v / lanes];
        const auto lane = v % lanes;
        const auto amount = controls[v]->drift;
        int i = 1 + std::max (bank.factorCountdown, 0);
        if (i >= frames)
            bank.factorCountdown -= frames - 1;
        for (; i < frames; i += factorPeriod)
        {
            plan.renewed[i] |= 1u << lane;
            plan.factor[i][lane] = driftFactorOf (amount, bank.driftOffset, smoothedAt[i][v]);
            bank.factorCountdown = factorPeriod - (frames - i);
        }
        if (frames > 1)
            bank.smoothedDrift = smoothed[v];
    }
}
} // namespace qv::filters

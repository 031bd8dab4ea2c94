#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/filters/FilterShapers.h"
#include "engine/filters/VoiceFilters.h"

/*  What the filter bank's two paths share (the group of four voices and the
    groups of ladders side by side): the character drift, its hand-over of
    the controls to the filters, and the small lane helpers. The drift is
    inline here so that both paths step it as the same instructions, and give
    the same bits. Included by the bank's own sources only. */

namespace qv::filters
{
namespace bankparts
{
inline constexpr int driftPeriod = 512;
inline constexpr int factorPeriod = 16;

inline float nextRandom (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) (std::int32_t) state * (1.0 / 2147483648.0));
}

/** True when all n values equal the first (written so that it vectorises). */
inline bool isSteady (const float* values, int n) noexcept
{
    const auto first = values[0];
    int equal = 0;
    for (int i = 0; i < n; ++i)
        equal += values[i] == first ? 1 : 0;
    return equal == n;
}

/** True when every control but the balance holds still over samples
    offset to offset + n - 1. */
inline bool controlsSteady (const Controls& c, int offset, int n) noexcept
{
    if (offset + n <= c.steadySamples)
        return true;
    for (const auto* a : { &c.cutoff1, &c.cutoff2, &c.resonance1, &c.resonance2, &c.drive1, &c.drive2, &c.morph1, &c.morph2, &c.era })
        if (! isSteady (a->data() + offset, n))
            return false;
    return true;
}

/** The filtered frames, soft-clipped, back into the voices' buffers. */
inline void writeBack (float (*frames)[lanes], float* const* buffers, int numVoices, int offset, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        softClipLanes (Lanes::fromRawArray (frames[i])).copyToRawArray (frames[i]);
    for (int v = 0; v < numVoices; ++v)
        for (int i = 0; i < count; ++i)
            buffers[v][offset + i] = frames[i][v];
}

inline LaneMask laneMask (const bool (&flags)[lanes]) noexcept
{
    alignas (16) LaneMask::ElementType bits[lanes];
    for (int l = 0; l < lanes; ++l)
        bits[l] = flags[l] ? ~LaneMask::ElementType (0) : LaneMask::ElementType (0);
    return LaneMask::fromRawArray (bits);
}

// The drift's smoothing and its factor, shared by the sample-by-sample and
// the chunk-at-a-time drift so that both give the same bits.
inline float smoothDrift (float smoothed, float target, float coefficient) noexcept
{
    return smoothed + (target - smoothed) * coefficient;
}

inline float driftFactorOf (float amount, float offset, float smoothed) noexcept
{
    return std::exp2 (amount * (50.0f * offset + 30.0f * smoothed) / 1200.0f);
}
} // namespace bankparts

inline bool Bank::advanceDrift (float amount) noexcept
{
    if (driftCountdown <= 0)
    {
        driftTarget = bankparts::nextRandom (driftState);
        driftCountdown = bankparts::driftPeriod;
    }
    --driftCountdown;
    smoothedDrift = bankparts::smoothDrift (smoothedDrift, driftTarget, driftCoefficient);

    const auto renewed = factorCountdown <= 0 || amount != lastDrift;
    if (renewed)
    {
        driftFactor = bankparts::driftFactorOf (amount, driftOffset, smoothedDrift);
        factorCountdown = bankparts::factorPeriod;
        lastDrift = amount;
    }
    --factorCountdown;
    return renewed;
}

inline unsigned Bank::applyControls (const Controls& c, size_t s, bool onlyIfRenewed) noexcept
{
    // With steady controls the filters' inputs move only with the drift
    // factor: set() would find nothing new in between.
    if (! advanceDrift (c.drift) && onlyIfRenewed)
        return 0;
    return setFilters (c, s);
}

inline unsigned Bank::setFilters (const Controls& c, size_t s) noexcept
{
    const auto resonanceDrift = c.drift * 0.05f * resonanceOffset;
    unsigned changed = 0;
    if (c.type1 != typeOff || filter1.getType() != typeOff)
        if (filter1.set (c.type1, c.cutoff1[s] * driftFactor, std::clamp (c.resonance1[s] + resonanceDrift, 0.0f, 1.0f),
                         c.morph1[s], c.drive1[s], c.age, c.era[s]))
            changed |= 1u;
    if (c.type2 != typeOff || filter2.getType() != typeOff)
        if (filter2.set (c.type2, c.cutoff2[s] * driftFactor, std::clamp (c.resonance2[s] + resonanceDrift, 0.0f, 1.0f),
                         c.morph2[s], c.drive2[s], c.age, c.era[s]))
            changed |= 2u;
    return changed;
}
} // namespace qv::filters

#pragma once

#include <array>
#include <cstddef>

namespace qv::fx
{
/** Indices of the matrix's 18 effect destinations in a modulation record. */
namespace mod
{
enum Index : int
{
    htDepth, htRate, trDepth, trRate, chAmount, chMix,
    flDepth, flRate, flFeedback, flMix,
    dlFeedback, dlMix, dlTransform, dlPrism,
    rvSize, rvDecay, rvMix, rvShimmer,
    count
};
} // namespace mod

/** One sample's matrix sums into the 18 effect destinations, 0 without
    modulation. Rates, reverb size and decay scale by 2^(4m); the chorus
    amount and the delay's transform amount by (1 + m); depths, mixes,
    feedbacks and prism add m and clamp to their range. */
struct Modulation
{
    std::array<float, 18> values {};

    float operator[] (int index) const noexcept { return values[(size_t) index]; }
};
} // namespace qv::fx

namespace qv::fx
{
/** The chain's modulation ring as an effect sees it: one record per chain
    time, a power-of-two number of them. */
struct ModulationRing
{
    const Modulation* records = nullptr;
    int mask = 0;

    const Modulation& at (long long chainTime) const noexcept { return records[chainTime & mask]; }
};
} // namespace qv::fx

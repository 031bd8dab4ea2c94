#pragma once

#include "engine/filters/FilterLanes.h"

#include <cstdint>

/*  The voice filters' ladders and half-band stages for two groups of four
    voices at once, in the eight lanes of a 256-bit register, on x86
    processors with AVX: the same arithmetic as the four-lane ladders
    (runLadder) and stages, each lane giving the same bits, twice the voices
    per operation. Used by the filter bank when available() said so at
    prepare; elsewhere (arm64, older x86) the four-lane code runs alone.
    This header names no wide register type, so any source may
    include it; only LadderWide.cpp is compiled for AVX. */

namespace qv::filters::wide
{
constexpr int width = 2 * lanes;
constexpr int maxPairs = 3; // pairs of groups that step() runs side by side

/** One filter slot of two groups: the ladder terms in the order of their
    declaration (the low group's four lanes, then the high group's), then the
    memories. Laid out as the wide ladder reads them. */
struct Running
{
    static constexpr int termCount = 25;
    alignas (32) float terms[termCount][width];
    alignas (32) float s[4][width];
    alignas (32) float rest[width];
    alignas (32) float tail[width];
};

/** What the wide ladders read and write of one group of four voices. */
struct GroupView
{
    const float (*quadrupled)[lanes] = nullptr;
    float (*slot1)[lanes] = nullptr;
    float (*slot2)[lanes] = nullptr;
    alignas (16) std::uint32_t parallel[lanes] {}, series[lanes] {};
};

/** One group's copy of a half-band stage as the wide stages read it: the
    even branch's sections first in the coefficients and memories, then the
    odd branch's. */
struct StageView
{
    const float* coefficients = nullptr;
    float (*memory)[lanes] = nullptr;
    float* delayedOdd = nullptr; // the down direction's
    const float (*input)[lanes] = nullptr;
    float (*output)[lanes] = nullptr;
};

/** The half-band stage of pairs (1 to maxPairs) pairs of groups, views 2p
    and 2p + 1 sharing a register, frame by frame, the arithmetic of the
    four-lane stages lane for lane: up writes two frames per input frame,
    down one per two input frames. Only the designs of three even and two
    odd sections or two and two are run; false (and nothing done) for any
    other. */
bool upsampleStages (int evenCount, int count, const StageView* views, int pairs, int inputFrames) noexcept;
bool downsampleStages (int evenCount, int count, const StageView* views, int pairs, int outputFrames) noexcept;

/** True on a processor (and system) that runs AVX; asks the processor each
    time, so callers decide once, when they are prepared. */
bool available() noexcept;

/** The four oversampled frames from frame k of pairs (1 to maxPairs) pairs
    of groups (views 2p and 2p + 1 in first[p], and in second[p] when second
    is given), as the four-lane ladders step each group. */
void step (bool biased, int pairs, Running* first, Running* second, const GroupView* views, int k) noexcept;
} // namespace qv::filters::wide

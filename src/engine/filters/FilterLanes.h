#pragma once

#include <juce_dsp/juce_dsp.h>

/*  The shape shared by everything that runs voice filters four voices at a
    time: one voice per lane of a SIMD register, four oversampled frames per
    base-rate frame, and chunks of base-rate frames worked pass by pass. The
    lane soft clip is the scalar filter's, taking the slow way only when a
    lane is beyond magnitude 1, which is rare. */

namespace qv::filters
{
constexpr int lanes = 4;
constexpr int oversampling = 4;
constexpr int chunkFrames = 32; // base-rate frames per pass through the stages

using Lanes = juce::dsp::SIMDRegister<float>;
using LaneMask = Lanes::vMaskType;
static_assert (Lanes::SIMDNumElements == (size_t) lanes, "one voice per SIMD lane");

/** True when any lane's magnitude is beyond 1. */
inline bool anyBeyondOne (Lanes y) noexcept
{
    const auto beyond = Lanes::greaterThan (y & LaneMask::ElementType (0x7fffffffu), Lanes (1.0f));
   #if JUCE_USE_SIMD && (defined (__SSE2__) || defined (_M_X64))
    return _mm_movemask_ps (_mm_castsi128_ps (beyond.value)) != 0;
   #elif JUCE_USE_SIMD && (defined (__aarch64__) || defined (_M_ARM64))
    return vmaxvq_u32 (beyond.value) != 0;
   #else
    return beyond.sum() != 0;
   #endif
}

Lanes softClipLanesBeyondOne (Lanes y) noexcept;

/** The scalar filter's soft clip on count values in place. */
void softClipBeyondOne (float* values, int count) noexcept;

/** The soft clip of the scalar filter's output, on four lanes. */
inline Lanes softClipLanes (Lanes y) noexcept
{
    return anyBeyondOne (y) ? softClipLanesBeyondOne (y) : y;
}
} // namespace qv::filters

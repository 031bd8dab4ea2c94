/*
 * Runs the voice filters' ladders and half-band allpass stages on two groups of four voices at
 * once, using eight-lane AVX registers. Views 2p and 2p + 1 are joined into one register, with the
 * low group in lanes 0–3 and the high group in lanes 4–7, and split back after each step. `step()`
 * and the stage entry points choose a template instance from tables indexed by their flags and
 * pair count. Each `Running` slot is reinterpreted as a `Ladder`, so `runLadder` works on it in
 * place. Stage memories live in registers for one call and are written back at its end. On other
 * compilers or targets, stubs report unavailable and do nothing.
 */
#include "engine/filters/LadderWide.h"

/*  Only the functions below are compiled for AVX, and only on x86 with GCC or
    Clang: the ladder's arithmetic is included after the target is set, so its
    eight-lane instances are AVX code of this file alone, while everything
    shared with other files (the framework, the standard library) was read
    before and stays baseline code. No FMA: every operation is the plain IEEE
    one of the four-lane and scalar ladders, so each lane gives their bits. */

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #define ORVO_WIDE_LADDERS 1
#else
 // With this 0, only the stubs at the end of the file are compiled.
 #define ORVO_WIDE_LADDERS 0
#endif

#if ORVO_WIDE_LADDERS
 #include <cstddef>
 #include <immintrin.h>
 #if defined (__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target ("avx")
 #endif

 #include "engine/filters/LadderArithmetic.h"

namespace qv::filters
{
namespace wide
{
namespace
{
/** Eight floats in a 256-bit register, with what runLadder needs. */
struct Wide
{
    // Lanes 0–3 hold the first view's group and lanes 4–7 the second's, as `join` and `split`
    // arrange.
    __m256 v;

    // Leaves `v` uninitialised. `Stages` declares its register arrays this way and fills them in
    // `load` before any read.
    Wide() noexcept = default;
    // Implicit, so a float broadcasts to all eight lanes wherever a `Wide` is expected, e.g. `Wide
    // (0.5f)` in `down`.
    Wide (float f) noexcept : v (_mm256_set1_ps (f)) {}
    explicit Wide (__m256 x) noexcept : v (x) {}

    // The operand order of the four-lane min and max (which matters only
    // for NaN).
    static Wide min (Wide a, Wide b) noexcept { return Wide (_mm256_min_ps (a.v, b.v)); }
    static Wide max (Wide a, Wide b) noexcept { return Wide (_mm256_max_ps (a.v, b.v)); }
};

// Free functions rather than friends defined in the class: GCC does not give
// those the target.
inline Wide operator+ (Wide a, Wide b) noexcept { return Wide (_mm256_add_ps (a.v, b.v)); }
inline Wide operator- (Wide a, Wide b) noexcept { return Wide (_mm256_sub_ps (a.v, b.v)); }
inline Wide operator* (Wide a, Wide b) noexcept { return Wide (_mm256_mul_ps (a.v, b.v)); }
// Used with `joinBits` masks: a lane whose mask bits are all ones passes unchanged, and an
// all-zero mask gives +0.
inline Wide operator& (Wide a, Wide b) noexcept { return Wide (_mm256_and_ps (a.v, b.v)); }

// Views a `Running` as wide ladder terms followed by wide memories. The asserts below pin that
// layout to `Running`'s.
struct Ladder
{
    LadderTerms<Wide> c;
    LadderMemory<Wide> m;
};
static_assert (sizeof (LadderTerms<Wide>) == sizeof (Running::terms), "every ladder term, in order");
// Fixes the positions of the last two terms, so a reordering of `LadderTerms` fails to compile
// rather than reading shifted data.
static_assert (offsetof (LadderTerms<Wide>, w4) == 23 * sizeof (Wide) && offsetof (LadderTerms<Wide>, feedback) == 24 * sizeof (Wide));
static_assert (sizeof (Ladder) == sizeof (Running) && alignof (Running) >= alignof (Ladder));

// Relies on the size and alignment asserts above so that the `Running` arrays line up with the
// `Ladder` members.
inline Ladder& ladderOf (Running& r) noexcept { return *reinterpret_cast<Ladder*> (&r); }

// `_mm_load_ps` needs 16-byte-aligned pointers; both halves are aligned loads.
inline Wide join (const float* low, const float* high) noexcept
{
    return Wide (_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (low)), _mm_load_ps (high), 1));
}

// Reads the 32-bit masks as float bit patterns without converting them. `GroupView` aligns
// `parallel` and `series` to 16 bytes for the aligned load.
inline Wide joinBits (const std::uint32_t* low, const std::uint32_t* high) noexcept
{
    return join (reinterpret_cast<const float*> (low), reinterpret_cast<const float*> (high));
}

// The inverse of `join`: lanes 0–3 go to `low` and lanes 4–7 to `high`, both as aligned stores.
inline void split (Wide y, float* low, float* high) noexcept
{
    _mm_store_ps (low, _mm256_castps256_ps128 (y.v));
    _mm_store_ps (high, _mm256_extractf128_ps (y.v, 1));
}

/** The scalar filter's soft clip, the slow way (softClipBeyondOne, baseline
    code) only when a lane is beyond magnitude 1, which is rare. */
inline Wide softClip (Wide y) noexcept
{
    // Clearing the sign bit gives |y| in every lane.
    const auto magnitude = _mm256_and_ps (y.v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
    // The ordered compare is false for NaN, so a NaN lane alone stays on the fast path. For
    // example, a lane at −1.2 has magnitude 1.2 > 1, sets its mask bit and sends all eight lanes
    // to the slow path.
    if (_mm256_movemask_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (1.0f), _CMP_GT_OQ)) == 0)
        return y;
    // Must be 32-byte aligned for the AVX store and load. `width` is 8, one float per lane.
    alignas (32) float values[width];
    _mm256_store_ps (values, y.v);
    softClipBeyondOne (values, width);
    return Wide (_mm256_load_ps (values));
}

// `Biased` and `Second` select the ladder variant and whether a second slot runs. The loop covers
// `oversampling` frames starting at frame k, and the `k` parameter is reused as the frame counter.
template <bool Biased, bool Second, int Pairs>
void stepPairs (Running* first, Running* second, const GroupView* views, int k) noexcept
{
    for (int end = k + oversampling; k < end; ++k)
        for (int p = 0; p < Pairs; ++p)
        {
            const auto& low = views[2 * p];
            const auto& high = views[2 * p + 1];
            const auto x = join (low.quadrupled[k], high.quadrupled[k]);
            auto& a = ladderOf (first[p]);
            // The first slot's soft-clipped output is stored before the second slot runs, and it
            // is also that slot's `series` input.
            const auto y1 = softClip (runLadder<Biased> (a.c, a.m, x));
            split (y1, low.slot1[k], high.slot1[k]);
            if constexpr (Second)
            {
                auto& b = ladderOf (second[p]);
                // Each lane picks its routing by mask. Parallel only gives the raw input x, series
                // only gives the first slot's y1, and both masks set give x + y1.
                const auto input = (x & joinBits (low.parallel, high.parallel)) + (y1 & joinBits (low.series, high.series));
                split (softClip (runLadder<Biased> (b.c, b.m, input)), low.slot2[k], high.slot2[k]);
            }
        }
}

/** Both branches of a half-band stage for Pairs pairs of groups, the pairs'
    chains of allpass sections (y = c x + s; s = x - c y) side by side. */
template <int EvenCount, int OddCount, int Pairs>
struct Stages
{
    // The state arrays hold the even sections first, then the odd ones, matching `StageView`'s
    // order.
    static constexpr int count = EvenCount + OddCount;
    static constexpr size_t sections = (size_t) count;
    static constexpr size_t pairs = (size_t) Pairs;

    // Advances both branches of one pair through their allpass chains, one sample each. Even and
    // odd are updated in place and state[n] carries each section's memory. Example: c = 0.5, s =
    // 0, x = 1 gives y = 0.5 and s = 1 − 0.25 = 0.75.
    static void both (const Wide* c, Wide* state, Wide& even, Wide& odd) noexcept
    {
        for (int n = 0; n < EvenCount; ++n)
        {
            const auto y = c[n] * even + state[n];
            state[n] = even - c[n] * y;
            even = y;
        }
        for (int n = EvenCount; n < count; ++n)
        {
            const auto y = c[n] * odd + state[n];
            state[n] = odd - c[n] * y;
            odd = y;
        }
    }

    // Coefficients are broadcast from `views[0]` alone, so every view is treated as having the
    // same design. The memories of each pair's two views are joined into one register per section.
    static void load (const StageView* views, Wide* c, Wide (*state)[sections]) noexcept
    {
        for (int n = 0; n < count; ++n)
            c[n] = Wide (views[0].coefficients[n]);
        for (int p = 0; p < Pairs; ++p)
            for (int n = 0; n < count; ++n)
                state[p][n] = join (views[2 * p].memory[n], views[2 * p + 1].memory[n]);
    }

    // Writes the register state back to every view's memory, so the next call continues where this
    // one ended.
    static void store (const StageView* views, const Wide (*state)[sections]) noexcept
    {
        for (int p = 0; p < Pairs; ++p)
            for (int n = 0; n < count; ++n)
                split (state[p][n], views[2 * p].memory[n], views[2 * p + 1].memory[n]);
    }

    // The same input frame feeds both branches. The even branch gives output frame 2i and the odd
    // branch 2i + 1, so `frames` input frames become 2 × `frames` output frames.
    static void up (const StageView* views, int frames) noexcept
    {
        Wide c[sections], state[pairs][sections];
        load (views, c, state);
        for (int i = 0; i < frames; ++i)
            for (int p = 0; p < Pairs; ++p)
            {
                const auto& low = views[2 * p];
                const auto& high = views[2 * p + 1];
                const auto x = join (low.input[i], high.input[i]);
                auto even = x, odd = x;
                both (c, state[p], even, odd);
                split (even, low.output[2 * i], high.output[2 * i]);
                split (odd, low.output[2 * i + 1], high.output[2 * i + 1]);
            }
        store (views, state);
    }

    // Even input frames run through the even branch and odd ones through the odd branch. Each
    // output averages the even result with the odd result of the previous frame, which
    // `delayedOdd` carries across calls.
    static void down (const StageView* views, int frames) noexcept
    {
        Wide c[sections], state[pairs][sections], delayed[pairs];
        load (views, c, state);
        for (int p = 0; p < Pairs; ++p)
            delayed[p] = join (views[2 * p].delayedOdd, views[2 * p + 1].delayedOdd);
        const Wide half (0.5f);
        for (int i = 0; i < frames; ++i)
            for (int p = 0; p < Pairs; ++p)
            {
                const auto& low = views[2 * p];
                const auto& high = views[2 * p + 1];
                auto even = join (low.input[2 * i], high.input[2 * i]);
                auto odd = join (low.input[2 * i + 1], high.input[2 * i + 1]);
                both (c, state[p], even, odd);
                // Example: even = 0.4 and delayed odd = 0.2 give an output of 0.3.
                split ((even + delayed[p]) * half, low.output[i], high.output[i]);
                delayed[p] = odd;
            }
        for (int p = 0; p < Pairs; ++p)
            split (delayed[p], views[2 * p].delayedOdd, views[2 * p + 1].delayedOdd);
        store (views, state);
    }
};

template <int EvenCount, int OddCount>
bool runStages (bool up, const StageView* views, int pairs, int frames) noexcept
{
    using Runner = void (*) (const StageView*, int) noexcept;
    static constexpr Runner upRunners[maxPairs] = { Stages<EvenCount, OddCount, 1>::up, Stages<EvenCount, OddCount, 2>::up,
                                                    Stages<EvenCount, OddCount, 3>::up };
    static constexpr Runner downRunners[maxPairs] = { Stages<EvenCount, OddCount, 1>::down, Stages<EvenCount, OddCount, 2>::down,
                                                      Stages<EvenCount, OddCount, 3>::down };
    // Out-of-range counts are clamped rather than rejected: 0 or fewer runs one pair, and 5 runs
    // three.
    const auto index = pairs < 1 ? 0 : pairs > maxPairs ? maxPairs - 1 : pairs - 1;
    (up ? upRunners : downRunners)[index](views, frames);
    return true;
}

// `count` is the total number of sections, so (3, 5) is three even and two odd. Any other design
// returns false before any view is touched.
bool runStages (bool up, int evenCount, int count, const StageView* views, int pairs, int frames) noexcept
{
    if (evenCount == 3 && count == 5)
        return runStages<3, 2> (up, views, pairs, frames);
    if (evenCount == 2 && count == 4)
        return runStages<2, 2> (up, views, pairs, frames);
    return false;
}
} // namespace

bool upsampleStages (int evenCount, int count, const StageView* views, int pairs, int inputFrames) noexcept
{
    return runStages (true, evenCount, count, views, pairs, inputFrames);
}

bool downsampleStages (int evenCount, int count, const StageView* views, int pairs, int outputFrames) noexcept
{
    return runStages (false, evenCount, count, views, pairs, outputFrames);
}

void step (bool biased, int pairs, Running* first, Running* second, const GroupView* views, int k) noexcept
{
    using Stepper = void (*) (Running*, Running*, const GroupView*, int) noexcept;
    static constexpr Stepper steppers[2][2][maxPairs] = {
        { { stepPairs<false, false, 1>, stepPairs<false, false, 2>, stepPairs<false, false, 3> },
          { stepPairs<false, true, 1>, stepPairs<false, true, 2>, stepPairs<false, true, 3> } },
        { { stepPairs<true, false, 1>, stepPairs<true, false, 2>, stepPairs<true, false, 3> },
          { stepPairs<true, true, 1>, stepPairs<true, true, 2>, stepPairs<true, true, 3> } }
    };
    const auto index = pairs < 1 ? 0 : pairs > maxPairs ? maxPairs - 1 : pairs - 1;
    // A null `second` selects `Second = false`, so `second` is then never dereferenced.
    steppers[biased ? 1 : 0][second != nullptr ? 1 : 0][index](first, second, views, k);
}
} // namespace wide
} // namespace qv::filters

 #if defined (__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif

namespace qv::filters::wide
{
bool available() noexcept
{
    // Initialises the processor data that `__builtin_cpu_supports` reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}
} // namespace qv::filters::wide

#else

namespace qv::filters::wide
{
// Stub builds never report AVX, so callers stay on the four-lane code and the stubs below only
// satisfy the header.
bool available() noexcept { return false; }

void step (bool, int, Running*, Running*, const GroupView*, int) noexcept {}

bool upsampleStages (int, int, const StageView*, int, int) noexcept { return false; }
bool downsampleStages (int, int, const StageView*, int, int) noexcept { return false; }
} // namespace qv::filters::wide

#endif

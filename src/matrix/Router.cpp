#include "matrix/Router.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace qv::matrix
{
namespace
{
constexpr float rangeResetLow = 1.0e30f;
constexpr float rangeResetHigh = -1.0e30f;

// Eight lanes side by side: one block of the route list's lane layout. The
// compiler maps the type onto whatever vector registers the function it is
// compiled in may use (two SSE registers, or one AVX register).
using Block = float __attribute__ ((vector_size (RouteList::laneBlock * sizeof (float))));
static_assert (RouteList::laneBlock == 8);

[[gnu::always_inline]] inline void load (Block& to, const float* from) noexcept
{
    std::memcpy (&to, from, sizeof (Block));
}

[[gnu::always_inline]] inline void store (float* to, const Block& from) noexcept
{
    std::memcpy (to, &from, sizeof (Block));
}

using Mask = std::int32_t __attribute__ ((vector_size (RouteList::laneBlock * sizeof (float))));

/** The two steps whose best instructions differ between instruction sets,
    written for any of them. */
struct PlainSteps
{
    /** Copies a value to every lane. */
    [[gnu::always_inline]] static void copy (Block& to, const float* x) noexcept
    {
        to = Block { *x, *x, *x, *x, *x, *x, *x, *x };
    }

    /** Sets the lanes where x < 0. Taken from the sign bit, so -0 counts
        too; the factors below come out the same either way for a zero depth. */
    [[gnu::always_inline]] static void findNegative (Mask& to, const Block& x) noexcept
    {
        to = (Mask) x >> 31;
    }

    /** Picks yes where the mask is set, no elsewhere. */
    [[gnu::always_inline]] static void choose (Block& to, const Mask& where, const Block& yes, const Block& no) noexcept
    {
        to = (Block) (((Mask) yes & where) | ((Mask) no & ~where));
    }
};

/** The lanes' arithmetic on plain arrays, so that it can be compiled for
    more than one instruction set. Every lane does exactly the float
    operations of the route-by-route sum, in the same order: the depth
    A + (B - A) Morph, then depth x source added to the running sum, or the
    level factor multiplied into the running product. No operation is fused
    or reordered, so every instruction set gives the same bits. */
template <typename Steps>
[[gnu::always_inline]] inline void laneArithmetic (Router::LaneWork& w) noexcept
{
    const Block one = Block {} + 1.0f;
    Block morph;
    Steps::copy (morph, &w.morph);

    // Two blocks at a time keep two independent sums in flight.
    int first = 0;
    for (; first + 2 * RouteList::laneBlock <= w.width; first += 2 * RouteList::laneBlock)
    {
        Block sum0 {}, sum1 {};
        for (int i = 0; i < w.numSources; ++i)
        {
            const int s = w.sources[i];
            if (w.sourceValues[s] == 0.0f)
                continue;
            const auto row = (size_t) s * (size_t) w.stride + (size_t) first;
            const float* a = w.amountA + row;
            const float* d = w.difference + row;
            Block a0, a1, d0, d1, v;
            load (a0, a);
            load (a1, a + RouteList::laneBlock);
            load (d0, d);
            load (d1, d + RouteList::laneBlock);
            Steps::copy (v, w.sourceValues + s);
            sum0 += (a0 + d0 * morph) * v;
            sum1 += (a1 + d1 * morph) * v;
        }
        store (w.sums.data() + first, sum0);
        store (w.sums.data() + first + RouteList::laneBlock, sum1);
    }
    if (first < w.width)
    {
        Block sum {};
        for (int i = 0; i < w.numSources; ++i)
        {
            const int s = w.sources[i];
            if (w.sourceValues[s] == 0.0f)
                continue;
            const auto row = (size_t) s * (size_t) w.stride + (size_t) first;
            Block a, d, v;
            load (a, w.amountA + row);
            load (d, w.difference + row);
            Steps::copy (v, w.sourceValues + s);
            sum += (a + d * morph) * v;
        }
        store (w.sums.data() + first, sum);
    }

    // The level lanes (one block) multiply in every source, zero or not: a
    // positive depth opens the level by 1 - h (1 - v), a negative one closes
    // it by 1 + h v, chosen per lane by the depth's sign. At v = 0 these are
    // exactly 1 - h and 1, which saves the products and the choice.
    Block product = one;
    for (int k = 0; k < w.numLevelSources; ++k)
    {
        const int s = w.levelSources[k];
        const auto row = (size_t) s * (size_t) w.stride + (size_t) w.levelOffset;
        Block a, d;
        load (a, w.amountA + row);
        load (d, w.difference + row);
        const Block h = a + d * morph;
        Mask negative;
        Steps::findNegative (negative, h);
        Block factor;
        if (w.sourceValues[s] == 0.0f)
        {
            factor = one - (Block) ((Mask) h & ~negative);
        }
        else
        {
            Block v;
            Steps::copy (v, w.sourceValues + s);
            Steps::choose (factor, negative, one + h * v, one - h * (one - v));
        }
        product *= factor;
    }
    store (w.factors.data(), product);
}

void runLanesPlain (Router::LaneWork& w) noexcept
{
    laneArithmetic<PlainSteps> (w);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ORVO_ROUTER_AVX 1
/** The same arithmetic eight lanes to a register, for processors that have
    AVX; chosen at run time, so the plug-in still runs on any x86-64. Only
    AVX itself: with fused multiply-add the sums would round differently. */
struct AvxSteps
{
    [[gnu::target ("avx")]] static void copy (Block& to, const float* x) noexcept
    {
        to = (Block) _mm256_broadcast_ss (x);
    }

    [[gnu::target ("avx")]] static void findNegative (Mask& to, const Block& x) noexcept
    {
        to = x < Block {};
    }

    [[gnu::target ("avx")]] static void choose (Block& to, const Mask& where, const Block& yes, const Block& no) noexcept
    {
        to = where ? yes : no;
    }
};

[[gnu::target ("avx"), gnu::flatten]] void runLanesAvx (Router::LaneWork& w) noexcept
{
    laneArithmetic<AvxSteps> (w);
}
#endif
} // namespace

void Router::prepare (const Layout& l, Registers registers)
{
    layout = &l;
    const auto n = (size_t) l.numDestinations();
    applyKinds.resize (n);
    baseValues.resize (n);
    for (size_t d = 0; d < n; ++d)
    {
        applyKinds[d] = l.destinations[d].apply;
        baseValues[d] = applyKinds[d] == Apply::level ? 1.0f : 0.0f;
    }
    values = baseValues;
    rangeMin.assign (n, rangeResetLow);
    rangeMax.assign (n, rangeResetHigh);
    trackRange = false;
    listVersion = 0;
    effectiveMorph = 0.0f;
    depths.assign ((size_t) l.numCells(), 0.0f);
#ifdef ORVO_ROUTER_AVX
    runLanes = registers == Registers::widest && __builtin_cpu_supports ("avx") ? runLanesAvx : runLanesPlain;
#else
    juce::ignoreUnused (registers);
    runLanes = runLanesPlain;
#endif
    depthList = nullptr;
    lastList = nullptr;
    wholeIsCurrent = false;
}

void Router::resetRange() noexcept
{
    std::fill (rangeMin.begin(), rangeMin.end(), rangeResetLow);
    std::fill (rangeMax.begin(), rangeMax.end(), rangeResetHigh);
}

bool Router::repeatsLastInputs (const RouteList& list, const float* src, float morph, Extent extent) noexcept
{
    if (&list != lastList || list.version != lastVersion || ! (morph == lastMorph))
        return false;
    if ((extent == Extent::whole || trackRange) && ! wholeIsCurrent)
        return false;
    const auto* read = list.readSources();
    for (int i = 0, n = list.numReadSources(); i < n; ++i)
        if (! (src[read[i]] == lastSources[read[i]]))
            return false;
    if (trackRange)
        trackRanges (list);
    return true;
}

void Router::evaluateRoutes (const RouteList& list, const float* src, float morph, Extent extent) noexcept
{
    if (list.version != listVersion)
    {
        std::copy (baseValues.begin(), baseValues.end(), values.begin());
        listVersion = list.version;
    }

    // A source at zero adds a zero of either sign, which leaves the sum as
    // it is (it starts at +0 and so never becomes -0): only the others count.
    float c = 0.0f;
    for (int i = list.morphBegin; i < list.morphEnd; ++i)
    {
        const auto& r = list[i];
        const float v = src[r.source];
        if (v != 0.0f)
            c += v * (r.amountA + (r.amountB - r.amountA) * morph);
    }
    const auto m = juce::jlimit (0.0f, 1.0f, morph + c);
    effectiveMorph = m;

    bool whole = true;
    if (list.count >= 1)
    {
        if (list.lanes().inUse)
        {
            whole = extent == Extent::whole || trackRange;
            evaluateLanes (list, src, whole);
        }
        else
        {
            evaluateRouteByRoute (list, src);
        }
        if (trackRange)
            trackRanges (list);
    }

    lastList = &list;
    lastVersion = list.version;
    lastMorph = morph;
    wholeIsCurrent = whole;
    // Only the read sources are compared later; copying them all is quicker than picking them out.
    std::copy (src, src + std::min (layout->numSources(), RouteList::maxSources), lastSources.begin());
}

void Router::evaluateRouteByRoute (const RouteList& list, const float* src) noexcept
{
    const float m = effectiveMorph;
    jassert (list.count <= (int) depths.size());
    const int count = std::min (list.count, (int) depths.size());
    float* const h = depths.data();
    if (&list != depthList || list.version != depthVersion || ! (m == depthMorph))
    {
        for (int i = 0; i < count; ++i)
            h[i] = list[i].amountA + (list[i].amountB - list[i].amountA) * m;
        depthList = &list;
        depthVersion = list.version;
        depthMorph = m;
    }

    float* const out = values.data();
    int previous = -1;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = list[i];
        const int d = r.destination;
        if (d != previous)
        {
            out[d] = baseValues[(size_t) d];
            previous = d;
        }
        const auto v = src[r.source];
        if (applyKinds[(size_t) d] == Apply::level)
            out[d] *= h[i] >= 0.0f ? 1.0f - h[i] * (1.0f - v) : 1.0f + h[i] * v;
        else
            out[d] += h[i] * v;
    }
}

void Router::evaluateLanes (const RouteList& list, const float* src, bool wholeList) noexcept
{
    const auto& lanes = list.lanes();
    const int refreshed = wholeList ? lanes.count : lanes.leading;

    // Each lane sums its sources in ascending order, as the routes into its
    // destination would. A source at zero adds a zero (the depths are finite),
    // which changes no sum, so it is left out.
    LaneWork work;
    work.amountA = lanes.amountA;
    work.difference = lanes.difference;
    work.stride = lanes.stride;
    work.sourceValues = src;
    work.morph = effectiveMorph;
    work.width = (refreshed + RouteList::laneBlock - 1) / RouteList::laneBlock * RouteList::laneBlock;
    work.sources = lanes.sources;
    work.numSources = lanes.numSources;
    work.levelOffset = lanes.levelOffset;
    work.levelSources = lanes.levelSources;
    work.numLevelSources = lanes.levelCount > 0 ? lanes.numLevelSources : 0;

    runLanes (work);

    float* const out = values.data();
    for (int l = 0; l < refreshed; ++l)
        out[lanes.destination[l]] = work.sums[(size_t) l];
    for (int l = 0; l < lanes.levelCount; ++l)
        out[lanes.destination[lanes.levelOffset + l]] = work.factors[(size_t) l];
}

void Router::trackRanges (const RouteList& list) noexcept
{
    const auto* reached = list.reachedDestinations();
    for (int i = 0, n = list.numReachedDestinations(); i < n; ++i)
    {
        const auto d = (size_t) reached[i];
        rangeMin[d] = std::min (rangeMin[d], values[d]);
        rangeMax[d] = std::max (rangeMax[d], values[d]);
    }
}
} // namespace qv::matrix

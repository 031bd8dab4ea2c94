#include "matrix/Router.h"

#include <juce_dsp/juce_dsp.h>

namespace qv::matrix
{
namespace
{
constexpr float rangeResetLow = 1.0e30f;
constexpr float rangeResetHigh = -1.0e30f;
} // namespace

void Router::prepare (const Layout& l)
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

    float c = 0.0f;
    for (int i = list.morphBegin; i < list.morphEnd; ++i)
    {
        const auto& r = list[i];
        c += src[r.source] * (r.amountA + (r.amountB - r.amountA) * morph);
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
    const auto* read = list.readSources();
    for (int i = 0, n = list.numReadSources(); i < n; ++i)
        lastSources[read[i]] = src[read[i]];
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
    const float m = effectiveMorph;
    const int refreshed = wholeList ? lanes.count : lanes.leading;
    const int width = (refreshed + RouteList::laneBlock - 1) / RouteList::laneBlock * RouteList::laneBlock;

    // Each lane sums its sources in ascending order, as the routes into its
    // destination would. A source at zero adds a zero (the depths are finite),
    // which changes no sum, so it is left out.
    alignas (32) std::array<float, RouteList::maxDestinations> sum;
    std::fill (sum.begin(), sum.begin() + width, 0.0f);
    for (int k = 0; k < lanes.numSources; ++k)
    {
        const int s = lanes.sources[k];
        const float v = src[s];
        if (v == 0.0f)
            continue;
        const float* const a = lanes.amountA + (size_t) s * (size_t) lanes.stride;
        const float* const difference = lanes.difference + (size_t) s * (size_t) lanes.stride;
        for (int l = 0; l < width; ++l)
            sum[(size_t) l] += (a[l] + difference[l] * m) * v;
    }

    float* const out = values.data();
    for (int l = 0; l < refreshed; ++l)
        out[lanes.destination[l]] = sum[(size_t) l];

    // Level lanes multiply in every source, in ascending order; an unrouted
    // cell's factor is exactly 1.
    if (lanes.levelCount == 0)
        return;
    // Few columns are levels, each multiplying a chain of factors: the lanes
    // run side by side in SIMD registers (the rows start aligned), choosing
    // each factor by the sign of its depth without a branch.
    using Ops = juce::dsp::SIMDNativeOps<float>;
    constexpr int registerWidth = (int) juce::dsp::SIMDRegister<float>::SIMDNumElements;
    static_assert (RouteList::laneBlock % registerWidth == 0);
    const auto one = Ops::expand (1.0f), zero = Ops::expand (0.0f), morph = Ops::expand (m);
    for (int first = 0; first < lanes.levelCount; first += registerWidth)
    {
        auto product = one;
        for (int k = 0; k < lanes.numLevelSources; ++k)
        {
            const int s = lanes.levelSources[k];
            const float v = src[s];
            const size_t row = (size_t) s * (size_t) lanes.stride + (size_t) (lanes.levelOffset + first);
            const auto h = Ops::add (Ops::load (lanes.amountA + row), Ops::mul (Ops::load (lanes.difference + row), morph));
            const auto opening = Ops::sub (one, Ops::mul (h, Ops::expand (1.0f - v)));
            const auto closing = Ops::add (one, Ops::mul (h, Ops::expand (v)));
            const auto positive = Ops::greaterThanOrEqual (h, zero);
            product = Ops::mul (product, Ops::bit_or (Ops::bit_and (positive, opening), Ops::bit_notand (positive, closing)));
        }
        alignas (64) std::array<float, RouteList::laneBlock> factors;
        Ops::store (product, factors.data());
        for (int l = 0; l < registerWidth && first + l < lanes.levelCount; ++l)
            out[lanes.destination[lanes.levelOffset + first + l]] = factors[(size_t) l];
    }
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

#include "matrix/Router.h"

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
}

void Router::resetRange() noexcept
{
    std::fill (rangeMin.begin(), rangeMin.end(), rangeResetLow);
    std::fill (rangeMax.begin(), rangeMax.end(), rangeResetHigh);
}

void Router::evaluateRoutes (const RouteList& list, const float* src, float morph) noexcept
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
    if (list.count < 1)
        return;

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

    if (! trackRange)
        return;

    previous = -1;
    for (const auto& r : list)
    {
        const int d = r.destination;
        if (d == previous)
            continue;
        previous = d;
        rangeMin[(size_t) d] = std::min (rangeMin[(size_t) d], out[d]);
        rangeMax[(size_t) d] = std::max (rangeMax[(size_t) d], out[d]);
    }
}
} // namespace qv::matrix

#include "matrix/RouteList.h"

namespace qv::matrix
{
namespace
{
bool isZero (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7FFFFFFFu) == 0;
}
} // namespace

void RouteList::prepare (const Layout& layout)
{
    jassert (layout.numSources() <= maxSources && layout.numDestinations() <= maxDestinations);
    routes.assign ((size_t) layout.numCells(), Route {});
    count = 0;
    morphBegin = morphEnd = 0;
    version = 0;
    reachesEffects = reachesFollowerTimes = startsAtGlobalSource = false;
    sourcesRead.reset();
    destinationsReached.reset();
}

bool RouteList::rebuild (const PinState& pins) noexcept
{
    const auto v = pins.getVersion();
    if (v == version)
        return false;

    const auto& layout = pins.getLayout();
    const auto numDestinations = layout.numDestinations();
    const auto numSources = layout.numSources();
    const auto morph = layout.morphDestination();
    const auto firstEffect = layout.firstEffectDestination();
    const auto firstFollowerTime = layout.firstFollowerTimeDestination();
    const auto capacity = (int) routes.size();

    morphBegin = morphEnd = 0;
    reachesEffects = reachesFollowerTimes = startsAtGlobalSource = false;
    sourcesRead.reset();
    destinationsReached.reset();
    int n = 0;

    for (int d = 0; d < numDestinations; ++d)
    {
        if (d == morph)
            morphBegin = n;

        for (int s = 0; s < numSources && n < capacity; ++s)
        {
            const auto cell = layout.cellIndex (s, d);
            const auto a = pins.getPinA (cell);
            const auto b = pins.getPinB (cell);
            if ((isZero (a) && isZero (b)) || layout.isBlocked (s, d))
                continue;

            routes[(size_t) n++] = { (std::uint16_t) s, (std::uint16_t) d, a, b };
            sourcesRead.set ((size_t) s);
            destinationsReached.set ((size_t) d);
            reachesEffects = reachesEffects || d >= firstEffect;
            reachesFollowerTimes = reachesFollowerTimes
                                   || (d >= firstFollowerTime && d < firstFollowerTime + familycolumns::numFollowerTimes);
            startsAtGlobalSource = startsAtGlobalSource || layout.isGlobalSource (s);
        }

        if (d == morph)
            morphEnd = n;
    }

    count = n;
    version = v;
    return true;
}
} // namespace qv::matrix

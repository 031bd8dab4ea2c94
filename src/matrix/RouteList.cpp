/*
 * Compacts the pin state into a list of routes ordered by destination and then source, plus, when
 * the list is dense enough, a lane form that routers evaluate a block at a time. prepare() sizes
 * everything from the layout. rebuild() runs at the start of each block: it refills the routes,
 * the read and reached bitsets and their ascending lists, then layOutLanes decides whether to fill
 * the aligned A and B - A tables. rebuild must come after prepare, since it writes only into
 * storage prepare sized.
 */
#include "matrix/RouteList.h"

namespace qv::matrix
{
namespace
{
bool isZero (float x) noexcept
{
    // The bit patterns are compared with the sign bit cleared, so +0 and -0 both count as zero and
    // any other value counts as a route.
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7FFFFFFFu) == 0;
}

int roundUpToBlock (int n) noexcept
{
    // With laneBlock 8, 13 rounds up to 16, 16 stays 16 and 0 stays 0.
    return (n + RouteList::laneBlock - 1) / RouteList::laneBlock * RouteList::laneBlock;
}
} // namespace

void RouteList::prepare (const Layout& layout)
{
    jassert (layout.numSources() <= maxSources && layout.numDestinations() <= maxDestinations);
    const auto cells = (size_t) layout.numCells();
    const auto numSources = (size_t) layout.numSources();
    const auto numDestinations = (size_t) layout.numDestinations();
    // Add lanes and level lanes each round up to whole blocks.
    const auto stride = (size_t) roundUpToBlock (layout.numDestinations()) + (size_t) laneBlock;

    routes.assign (cells, Route {});
    count = 0;
    morphBegin = morphEnd = 0;
    // PinState's counter starts at 1 and its constructor bumps it, so 0 never matches and the next
    // rebuild always recompacts.
    version = 0;
    reachesEffects = reachesFollowerTimes = startsAtGlobalSource = false;
    sourcesRead.reset();
    destinationsReached.reset();

    readSourceList.assign (numSources, 0);
    reachedList.assign (numDestinations, 0);
    readSourceCount = reachedCount = 0;
    laneDestinations.assign (stride, 0);
    laneSources.assign (numSources, 0);
    levelSources.assign (numSources, 0);
    constexpr size_t alignment = 64;
    const auto table = numSources * stride;
    // This holds both tables plus 16 floats of slack, enough to move the start up to the next
    // 64-byte boundary.
    laneTables.assign (2 * table + alignment / sizeof (float), 0.0f);
    const auto address = reinterpret_cast<std::uintptr_t> (laneTables.data());
    // For example, a data() address 8 past a 64-byte boundary gives (64 - 8) % 64 = 56 bytes, a
    // skip of 14 floats; an aligned start skips 0.
    laneAmountA = laneTables.data() + ((alignment - address % alignment) % alignment) / sizeof (float);
    laneDifference = laneAmountA + table;
    laneView = {};
}

void RouteList::setLeadingDestinations (const DestinationSet& leading) noexcept
{
    leadingDestinations = leading;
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
        // This is set before and after the destination's inner loop, so Morph's routes fill
        // [morphBegin, morphEnd); with no route into Morph the range is empty.
        if (d == morph)
            morphBegin = n;

        for (int s = 0; s < numSources && n < capacity; ++s)
        {
            const auto cell = layout.cellIndex (s, d);
            const auto a = pins.getPinA (cell);
            const auto b = pins.getPinB (cell);
            // A cell routes when either set's depth is non-zero, so a route may carry 0 in one
            // set. Blocked cells are skipped even if a depth is stored there.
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

    readSourceCount = reachedCount = 0;
    // Scanning the bitsets in index order makes both lists ascending, whatever order the routes
    // were found in.
    for (int s = 0; s < numSources; ++s)
        if (sourcesRead[(size_t) s])
            readSourceList[(size_t) readSourceCount++] = (std::uint8_t) s;
    for (int d = 0; d < numDestinations; ++d)
        if (destinationsReached[(size_t) d])
            reachedList[(size_t) reachedCount++] = (std::uint8_t) d;

    layOutLanes (layout);
    return true;
}

void RouteList::layOutLanes (const Layout& layout) noexcept
{
    laneView = {};
    if (laneSources.empty() || laneAmountA == nullptr)
        return;

    const auto isLevel = [&layout] (int d) { return layout.destinations[(size_t) d].apply == Apply::level; };

    // One lane per reached add or time destination, the leading ones first,
    // then the level destinations from the next whole block.
    int lanes = 0, leading = 0, levels = 0;
    std::array<int, maxDestinations> laneOf {};
    // The first pass gives leading destinations the lowest lanes and the second pass adds the
    // rest, each group in ascending order.
    for (const bool wantLeading : { true, false })
        for (int i = 0; i < reachedCount; ++i)
        {
            const int d = reachedList[(size_t) i];
            if (isLevel (d) || leadingDestinations[(size_t) d] != wantLeading)
                continue;
            laneOf[(size_t) d] = lanes;
            laneDestinations[(size_t) lanes++] = (std::uint8_t) d;
            leading += wantLeading ? 1 : 0;
        }
    // Level lanes start at the next whole block, so 5 add lanes put the first level lane at 8.
    const int levelOffset = roundUpToBlock (lanes);
    for (int i = 0; i < reachedCount; ++i)
    {
        const int d = reachedList[(size_t) i];
        if (! isLevel (d))
            continue;
        // Level lanes are evaluated as a single block, so a ninth level destination abandons the
        // lane layout entirely and leaves laneView empty.
        if (levels == laneBlock || levelOffset + levels >= (int) laneDestinations.size())
            return; // more level columns than one block holds: stay route by route
        laneOf[(size_t) d] = levelOffset + levels;
        laneDestinations[(size_t) (levelOffset + levels++)] = (std::uint8_t) d;
    }
    const int stride = levelOffset + roundUpToBlock (levels);

    std::bitset<maxSources> addSourceSet, levelSourceSet;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = routes[(size_t) i];
        (isLevel (r.destination) ? levelSourceSet : addSourceSet).set (r.source);
    }

    // Lanes pay off once a source row holds several routes on average; a
    // short list is quicker route by route.
    const int rowsWork = (int) addSourceSet.count() * levelOffset + (int) levelSourceSet.count() * (stride - levelOffset);
    // For example, 20 routes from 3 add sources with levelOffset 8 give rowsWork 24, and 80 >= 24
    // keeps the lanes. The same routes spread over 12 sources cost 96 lane cells and fall back to
    // route by route.
    if (lanes + levels == 0 || count < 16 || count * 4 < rowsWork)
        return;

    const auto rows = (size_t) layout.numSources() * (size_t) stride;
    // Unrouted cells must hold 0 in both tables: a depth of 0 adds nothing to a sum and gives a
    // level factor of exactly 1.
    std::fill (laneAmountA, laneAmountA + rows, 0.0f);
    std::fill (laneDifference, laneDifference + rows, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const auto& r = routes[(size_t) i];
        // Every route's destination is a reached one, so laneOf has a lane for it once the checks
        // above have passed.
        const auto at = (size_t) r.source * (size_t) stride + (size_t) laneOf[r.destination];
        laneAmountA[at] = r.amountA;
        laneDifference[at] = r.amountB - r.amountA;
    }

    int numAdd = 0, numLevel = 0;
    for (int s = 0; s < layout.numSources(); ++s)
    {
        if (addSourceSet[(size_t) s])
            laneSources[(size_t) numAdd++] = (std::uint8_t) s;
        if (levelSourceSet[(size_t) s])
            levelSources[(size_t) numLevel++] = (std::uint8_t) s;
    }

    // laneView is filled in only after the tables and source lists are complete, and each early
    // return leaves it cleared with inUse false.
    laneView.inUse = true;
    laneView.count = lanes;
    laneView.leading = leading;
    laneView.levelOffset = levelOffset;
    laneView.levelCount = levels;
    laneView.stride = stride;
    laneView.destination = laneDestinations.data();
    laneView.sources = laneSources.data();
    laneView.numSources = numAdd;
    laneView.levelSources = levelSources.data();
    laneView.numLevelSources = numLevel;
    laneView.amountA = laneAmountA;
    laneView.difference = laneDifference;
}
} // namespace qv::matrix

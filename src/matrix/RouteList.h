#pragma once

#include "matrix/PinState.h"
#include "matrix/Route.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace qv::matrix
{
/** The non-zero, unblocked cells of the pin state, compacted for the audio
    thread. Routes are ordered by destination, then source, so each
    destination's routes are contiguous and the routes into Matrix Morph form
    the range [morphBegin, morphEnd).

    A dense list (hundreds of routes) is also laid out as lanes: one lane per
    destination it reaches, and per source a row of the A depths and of the
    B - A differences across the lanes (0 where the cell is not routed, which
    adds 0 or multiplies by 1). A router then applies a source to every
    destination in one tight loop, in the same order and with the same
    arithmetic as route by route. The destinations a consumer needs every sample can be put first
    (setLeadingDestinations), so it may refresh the rest less often.

    The storage holds one route per cell and is sized by prepare(); rebuild()
    runs at the start of each block, does nothing unless the pin state's
    change counter moved, and never allocates. */
class RouteList
{
public:
    static constexpr int maxSources = 64;
    static constexpr int maxDestinations = 128;
    static constexpr int laneBlock = 8; ///< lanes are evaluated in blocks of this many
    using DestinationSet = std::bitset<maxDestinations>;

    /** Room for every cell of the layout; no routes; forgets the version so
        the next rebuild always runs. */
    void prepare (const Layout& layout);

    /** The destinations whose lanes come first. All of them by default, so
        that a leading-only evaluation is a whole one unless a consumer says
        otherwise. Takes effect at the next rebuild. */
    void setLeadingDestinations (const DestinationSet& leading) noexcept;

    /** Recompacts the pins when the pin state changed. Returns whether it did. */
    bool rebuild (const PinState& pins) noexcept;

    const Route* begin() const noexcept { return routes.data(); }
    const Route* end() const noexcept { return routes.data() + count; }
    const Route& operator[] (int index) const noexcept { return routes[(size_t) index]; }

    std::int32_t count = 0;
    std::int32_t morphBegin = 0;
    std::int32_t morphEnd = 0;
    std::int32_t version = 0;

    /** Summaries of the list, kept so that per-sub-block decisions cost nothing. */
    bool reachesEffects = false;       ///< some route targets an effect column
    bool reachesFollowerTimes = false; ///< some route targets a follower attack or release
    bool startsAtGlobalSource = false; ///< some route starts at a row shared by all notes

    /** Whether some route reads a source or reaches a destination: a consumer
        computes only the sources that are read and treats the destinations
        that are not reached as constant. Room for up to maxSources rows and
        maxDestinations columns. */
    bool readsSource (int source) const noexcept { return sourcesRead[(size_t) source]; }
    bool reachesDestination (int destination) const noexcept { return destinationsReached[(size_t) destination]; }

    /** The sources some route reads, ascending. */
    const std::uint8_t* readSources() const noexcept { return readSourceList.data(); }
    int numReadSources() const noexcept { return readSourceCount; }

    /** The destinations some route reaches, ascending. */
    const std::uint8_t* reachedDestinations() const noexcept { return reachedList.data(); }
    int numReachedDestinations() const noexcept { return reachedCount; }

    /** The lane layout, in use when the list is dense enough to pay for it.
        `add` and `time` destinations take the first lanes, the leading ones
        first; `level` destinations follow from levelOffset. */
    struct Lanes
    {
        bool inUse = false;
        int count = 0;        ///< add and time lanes holding a destination
        int leading = 0;      ///< lanes of leading destinations (they come first)
        int levelOffset = 0;  ///< first level lane, a whole number of blocks
        int levelCount = 0;   ///< level lanes
        int stride = 0;       ///< floats per source row, a whole number of blocks
        const std::uint8_t* destination = nullptr; ///< per lane
        const std::uint8_t* sources = nullptr;     ///< sources with some add or time route, ascending
        int numSources = 0;
        const std::uint8_t* levelSources = nullptr; ///< sources with some level route, ascending
        int numLevelSources = 0;
        const float* amountA = nullptr;            ///< [source x stride + lane]
        const float* difference = nullptr;         ///< B - A, same shape
    };
    const Lanes& lanes() const noexcept { return laneView; }

private:
    void layOutLanes (const Layout& layout) noexcept;

    std::vector<Route> routes;
    std::bitset<maxSources> sourcesRead;
    DestinationSet destinationsReached;
    DestinationSet leadingDestinations = DestinationSet().set();

    std::vector<std::uint8_t> readSourceList, reachedList;
    int readSourceCount = 0, reachedCount = 0;

    std::vector<std::uint8_t> laneDestinations, laneSources, levelSources;
    std::vector<float> laneTables; // both tables, from a SIMD-aligned start
    float* laneAmountA = nullptr;
    float* laneDifference = nullptr;
    Lanes laneView;
};
} // namespace qv::matrix

#pragma once

#include "matrix/PinState.h"
#include "matrix/Route.h"

#include <bitset>

namespace qv::matrix
{
/** The non-zero, unblocked cells of the pin state, compacted for the audio
    thread. Routes are ordered by destination, then source, so each
    destination's routes are contiguous and the routes into Matrix Morph form
    the range [morphBegin, morphEnd).

    The storage holds one route per cell and is sized by prepare(); rebuild()
    runs at the start of each block, does nothing unless the pin state's
    change counter moved, and never allocates. */
class RouteList
{
public:
    /** Room for every cell of the layout; no routes; forgets the version so
        the next rebuild always runs. */
    void prepare (const Layout& layout);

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

    static constexpr int maxSources = 64;
    static constexpr int maxDestinations = 128;

private:
    std::vector<Route> routes;
    std::bitset<maxSources> sourcesRead;
    std::bitset<maxDestinations> destinationsReached;
};
} // namespace qv::matrix

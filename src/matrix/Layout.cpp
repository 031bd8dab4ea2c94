/*
 * Answers cell questions for a grid from the per-cell tables cacheCellRules fills, falling back to
 * the live rule functions when no tables are cached, and finds rows and columns by id.
 */
#include "matrix/Layout.h"

#include "matrix/FamilyTables.h"

namespace qv::matrix
{
void Layout::cacheCellRules()
{
    const auto cells = (size_t) numCells();
    // assign resets both tables, so calling this again rebuilds them from the current rules.
    blockedCells.assign (cells, 0);
    defaultDepths.assign (cells, 0.0f);

    for (int s = 0; s < numSources(); ++s)
    {
        for (int d = 0; d < numDestinations(); ++d)
        {
            const auto cell = (size_t) cellIndex (s, d);
            blockedCells[cell] = (blockedReason && blockedReason (s, d).isNotEmpty()) ? 1 : 0;
            // Blocked cells keep depth 0, and defaultDepth is never asked about them.
            if (blockedCells[cell] == 0 && defaultDepth)
                defaultDepths[cell] = defaultDepth (s, d);
        }
    }
}

bool Layout::isBlocked (int source, int destination) const
{
    // If the table's size no longer matches the grid, e.g. after rows were added, the cell counts
    // as uncached.
    if (blockedCells.size() == (size_t) numCells())
        return blockedCells[(size_t) cellIndex (source, destination)] != 0;
    return blockedReason && blockedReason (source, destination).isNotEmpty();
}

float Layout::defaultDepthOf (int source, int destination) const
{
    if (defaultDepths.size() == (size_t) numCells())
        return defaultDepths[(size_t) cellIndex (source, destination)];
    if (isBlocked (source, destination) || ! defaultDepth)
        return 0.0f;
    return defaultDepth (source, destination);
}

bool Layout::isDimmed (int source, int destination) const
{
    return dimmed && dimmed (source, destination);
}

bool Layout::isGlobalSource (int source) const noexcept
{
    // Instrument rows lie before firstFamilySource, so they give a negative family index and are
    // never global.
    return family::isGlobalSource (source - firstFamilySource);
}

int Layout::findSource (const juce::String& id) const noexcept
{
    // Linear search that returns the first match, or -1 when no row has this id.
    for (int s = 0; s < numSources(); ++s)
        if (sources[(size_t) s].id == id)
            return s;
    return -1;
}

int Layout::findDestination (const juce::String& id) const noexcept
{
    for (int d = 0; d < numDestinations(); ++d)
        if (destinations[(size_t) d].id == id)
            return d;
    return -1;
}
} // namespace qv::matrix

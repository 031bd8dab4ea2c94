#pragma once

#include "matrix/Destination.h"
#include "matrix/Source.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv::matrix
{
/** Fixed family column offsets (layout index - firstFamilyDestination). */
namespace familycolumns
{
constexpr int firstEnvelopeStage = 13;  ///< 4 envelopes x 8 stages
constexpr int numEnvelopeStages = 32;
constexpr int firstFollowerTime = 45;   ///< attack and release of 3 followers
constexpr int numFollowerTimes = 6;
constexpr int morph = 52;
constexpr int firstEffect = 53;         ///< the 18 effect destinations
constexpr int numEffects = 18;
} // namespace familycolumns

/** The immutable description of one instrument's grid: its rows, its
    columns, its pages and the rules of each cell.

    The rule functions are what an instrument supplies; any of them may be
    empty (never blocked, default 0, never dimmed). Because the audio thread
    asks about blocked cells while it rebuilds its routes, the blocking and
    default rules are also evaluated once into per-cell tables by
    cacheCellRules(), and the engine reads those. Every per-cell array is
    indexed [source x numDestinations + destination]. */
struct Layout
{
    std::function<juce::String (int source, int destination)> blockedReason;
    std::function<bool (int source, int destination)> dimmed;
    std::function<std::int64_t()> dimmingKey;
    std::function<float (int source, int destination)> defaultDepth;
    std::vector<Source> sources;
    std::vector<Destination> destinations;
    std::int32_t firstFamilySource = 0;
    std::int32_t firstFamilyDestination = 0;
    juce::StringArray pageNames;
    std::array<std::vector<std::int32_t>, 4> pageColumns;

    int numSources() const noexcept { return (int) sources.size(); }
    int numDestinations() const noexcept { return (int) destinations.size(); }
    int numCells() const noexcept { return numSources() * numDestinations(); }
    int cellIndex (int source, int destination) const noexcept { return source * numDestinations() + destination; }

    /** Evaluates blockedReason and defaultDepth for every cell into tables.
        Call once the rows, columns and rules are in place. */
    void cacheCellRules();

    /** Whether the cell may hold no pin. Reads the cached table (falls back
        to blockedReason on a layout whose rules were never cached). */
    bool isBlocked (int source, int destination) const;

    /** The depth a cell takes on reset; 0 for a blocked cell. */
    float defaultDepthOf (int source, int destination) const;

    /** Whether the editor greys the cell. */
    bool isDimmed (int source, int destination) const;

    /** The source's family index is one of the rows shared by all notes. */
    bool isGlobalSource (int source) const noexcept;

    /** Absolute indices of the fixed family columns. */
    int morphDestination() const noexcept { return firstFamilyDestination + familycolumns::morph; }
    int firstEffectDestination() const noexcept { return firstFamilyDestination + familycolumns::firstEffect; }
    int firstFollowerTimeDestination() const noexcept { return firstFamilyDestination + familycolumns::firstFollowerTime; }
    int firstEnvelopeStageDestination() const noexcept { return firstFamilyDestination + familycolumns::firstEnvelopeStage; }

    int findSource (const juce::String& id) const noexcept;
    int findDestination (const juce::String& id) const noexcept;

private:
    std::vector<std::uint8_t> blockedCells;
    std::vector<float> defaultDepths;
};
} // namespace qv::matrix

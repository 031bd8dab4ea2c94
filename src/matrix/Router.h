#pragma once

#include "matrix/RouteList.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::matrix
{
/** Turns a route list and one value per source into one value per
    destination, blending each route's A and B depths by the effective Morph:
    the Morph parameter plus whatever the routes into Matrix Morph add,
    limited to 0..1.

    `add` and `time` destinations start at 0 and add depth x source; `level`
    destinations start at 1 and are scaled by 1 - h (1 - v) for a depth
    h >= 0, by 1 + h v for h < 0, so a positive depth opens the level as the
    source rises and a negative one closes it. A destination without routes
    keeps its base value; when the list changes, every destination returns to
    its base before the new routes are applied.

    Every voice owns one router and the processor one more for the global
    sources; all read the same list, every sample, so the work is kept to
    what changed: an evaluation whose sources, Morph and list all repeat the
    last one's is skipped; a short list runs route by route, with the blended
    depths kept until the effective Morph or the list changes; a dense list
    runs over its lanes (see RouteList), adding each source that is not zero
    into every destination at once and leaving out the sources at zero, whose
    products add nothing, eight lanes to a register where the processor has
    AVX. A consumer that needs only the list's leading destinations this
    sample may ask for those alone; the others then hold older values until
    the next whole evaluation. Every path gives the same values, bit for bit,
    as the route-by-route sum in list order.

    prepare() sizes everything; evaluate() never allocates. */
class Router
{
public:
    /** The registers a dense list is evaluated in: the widest this processor
        offers (AVX where it has it), or the SSE registers every x86-64 has.
        Both give the same bits. */
    enum class Registers { widest, plain };

    void prepare (const Layout& layout, Registers registers = Registers::widest);

    /** How much of the list an evaluation refreshes: every destination, or
        the list's leading destinations (at least; a tracked range or a short
        list always refreshes everything). */
    enum class Extent { whole, leading };

    /** sourceValues holds one value per layout source; morph is the Morph
        parameter's raw value (0..1). */
    void evaluate (const RouteList& list, const float* sourceValues, float morph, Extent extent = Extent::whole) noexcept
    {
        // An empty list already seen leaves every value at its base.
        if (list.count == 0 && list.version == listVersion)
            effectiveMorph = juce::jlimit (0.0f, 1.0f, morph + 0.0f);
        else if (! repeatsLastInputs (list, sourceValues, morph, extent))
            evaluateRoutes (list, sourceValues, morph, extent);
    }

    float value (int destination) const noexcept { return values[(size_t) destination]; }
    const float* getValues() const noexcept { return values.data(); }
    float getEffectiveMorph() const noexcept { return effectiveMorph; }

    /** Range tracking for the modulation display. */
    void setTrackRange (bool shouldTrack) noexcept { trackRange = shouldTrack; }
    bool isTrackingRange() const noexcept { return trackRange; }
    void resetRange() noexcept;
    float getRangeMin (int destination) const noexcept { return rangeMin[(size_t) destination]; }
    float getRangeMax (int destination) const noexcept { return rangeMax[(size_t) destination]; }

    const Layout* getLayout() const noexcept { return layout; }

    /** One dense evaluation's inputs and outputs in plain arrays: the
        sources that add something, the level sources, and the lanes' sums
        and level factors. */
    struct LaneWork
    {
        const float* amountA = nullptr;
        const float* difference = nullptr;
        int stride = 0;
        const float* sourceValues = nullptr;
        float morph = 0.0f;
        int width = 0; ///< add lanes to sum, a whole number of blocks
        const std::uint8_t* sources = nullptr; ///< sources with some add or time route
        int numSources = 0;
        int levelOffset = 0;
        const std::uint8_t* levelSources = nullptr;
        int numLevelSources = 0;
        alignas (32) std::array<float, RouteList::maxDestinations> sums;
        alignas (32) std::array<float, RouteList::laneBlock> factors;
    };

private:
    bool repeatsLastInputs (const RouteList& list, const float* sourceValues, float morph, Extent extent) noexcept;
    void evaluateRoutes (const RouteList& list, const float* sourceValues, float morph, Extent extent) noexcept;
    void evaluateRouteByRoute (const RouteList& list, const float* sourceValues) noexcept;
    void evaluateLanes (const RouteList& list, const float* sourceValues, bool wholeList) noexcept;
    void trackRanges (const RouteList& list) noexcept;

    const Layout* layout = nullptr;
    std::vector<Apply> applyKinds;
    std::vector<float> values;
    std::vector<float> baseValues;
    std::vector<float> rangeMin;
    std::vector<float> rangeMax;
    bool trackRange = false;
    std::int32_t listVersion = 0;
    float effectiveMorph = 0.0f;

    // The routes' depths at depthMorph, for the list (and version) they were blended for.
    std::vector<float> depths;
    const RouteList* depthList = nullptr;
    std::int32_t depthVersion = 0;
    float depthMorph = 0.0f;

    // What the last evaluation was given, to skip one that repeats it.
    std::array<float, RouteList::maxSources> lastSources {};
    const RouteList* lastList = nullptr;
    std::int32_t lastVersion = 0;
    float lastMorph = 0.0f;
    bool wholeIsCurrent = false; ///< the last evaluation refreshed every destination

    // The lanes' arithmetic for this processor's instruction set.
    void (*runLanes) (LaneWork&) noexcept = nullptr;
};
} // namespace qv::matrix

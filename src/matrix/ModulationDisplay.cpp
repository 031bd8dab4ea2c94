/*
 * Publishes each destination's modulation value and recent range through atomics for the editor.
 * beginBlock chooses which routers track their range during the block: the global router when any
 * route comes from a global row, plus the newest voice's router. endBlock reads each routed
 * destination from one of those routers and widens a held window across blocks until a reset
 * request arrives. It then stores the results and restarts both routers' ranges. recomputeActive
 * refreshes the routed set whenever the route list or Morph changes.
 */
#include "matrix/ModulationDisplay.h"

namespace qv::matrix
{
ModulationDisplay::ModulationDisplay (const Layout& l)
    : layout (&l),
      slots ((size_t) l.numDestinations())
{
    const auto n = (size_t) l.numDestinations();
    heldMin.assign (n, 0.0f);
    heldMax.assign (n, 0.0f);
    haveRange.assign (n, 0);
    fedByGlobal.assign (n, 0);
    lastRouter.assign (n, nullptr);

    // A destination is global-only when no per-note row may reach it.
    globalOnly.assign (n, 1);
    for (int s = 0; s < l.numSources(); ++s)
    {
        if (l.isGlobalSource (s))
            continue;
        for (int d = 0; d < l.numDestinations(); ++d)
            if (! l.isBlocked (s, d))
                globalOnly[(size_t) d] = 0;
    }
}

bool ModulationDisplay::beginBlock (const RouteList& routes, Router& global, Router* newestVoiceRouter) noexcept
{
    // The scan for global routes runs only when the route list's version changes.
    if (routes.version != lastPinVersion)
    {
        lastPinVersion = routes.version;
        globalRoutes = false;
        for (const auto& route : routes)
            globalRoutes = globalRoutes || layout->isGlobalSource (route.source);
    }
    const bool runGlobal = globalRoutes;

    if (globalRouter != nullptr && globalRouter != &global)
        globalRouter->setTrackRange (false);
    globalRouter = &global;
    // A router that starts tracking clears its old range first, so extremes from before this block
    // are not reported.
    if (runGlobal && ! global.isTrackingRange())
        global.resetRange();
    global.setTrackRange (runGlobal);

    if (newestVoiceRouter != voiceRouter)
    {
        if (voiceRouter != nullptr)
            voiceRouter->setTrackRange (false);
        voiceRouter = newestVoiceRouter;
    }
    if (voiceRouter != nullptr)
    {
        if (! voiceRouter->isTrackingRange())
            voiceRouter->resetRange();
        voiceRouter->setTrackRange (true);
    }
    return runGlobal;
}

void ModulationDisplay::recomputeActive (const RouteList& routes, float morph) noexcept
{
    lastListVersion = routes.version;
    lastMorph = morph;
    for (auto& s : slots)
        s.routed = false;
    std::fill (fedByGlobal.begin(), fedByGlobal.end(), 0);

    for (const auto& route : routes)
    {
        // The Morph parameter itself, not the effective Morph the routes move.
        const float depth = route.amountA + (route.amountB - route.amountA) * morph;
        // A route whose depth is zero at this Morph leaves its destination unrouted.
        if (depth != 0.0f)
        {
            slots[route.destination].routed = true;
            if (layout->isGlobalSource (route.source))
                fedByGlobal[route.destination] = 1;
        }
    }

    for (auto& s : slots)
        s.active.store (s.routed, std::memory_order_relaxed);
    // Held windows restart, and generation counts each recomputation of the routed set.
    std::fill (haveRange.begin(), haveRange.end(), 0);
    generation.fetch_add (1, std::memory_order_relaxed);
}

void ModulationDisplay::endBlock (const RouteList& routes, float morph, Router* newestVoiceRouter) noexcept
{
    if (routes.version != lastListVersion || morph != lastMorph)
        recomputeActive (routes, morph);

    for (auto& s : slots)
        s.fresh.store (false, std::memory_order_relaxed);

    const auto requests = resetRequests.load (std::memory_order_relaxed);
    const bool windowGoesOn = requests == lastResetRequests;

    int previous = -1;
    for (const auto& route : routes)
    {
        const int d = route.destination;
        // Consecutive routes to the same destination are read once, since the value comes from the
        // router rather than from the route.
        if (d == previous)
            continue;
        previous = d;

        const auto i = (size_t) d;
        // Global-only destinations read the global router, and so does every destination while no
        // voice is given; the others read the newest voice's router.
        Router* const router = (globalOnly[i] != 0 || newestVoiceRouter == nullptr) ? globalRouter : newestVoiceRouter;
        if (router == nullptr)
            continue;
        // With no voice, a destination that no global route feeds is skipped, so its fresh flag
        // stays false.
        if (newestVoiceRouter == nullptr && fedByGlobal[i] == 0)
            continue;
        if (router == globalRouter && ! router->isTrackingRange())
            continue;

        const float value = router->value (d);
        float lo = value, hi = value;
        // The tracked range is used only when min <= max, and it is widened to include the current
        // value.
        if (router->isTrackingRange() && router->getRangeMin (d) <= router->getRangeMax (d))
        {
            lo = std::min (router->getRangeMin (d), value);
            hi = std::max (router->getRangeMax (d), value);
        }

        // Changing routers drops the held window, so one router's extremes never mix with
        // another's.
        if (lastRouter[i] != router)
            haveRange[i] = 0;
        lastRouter[i] = router;

        // The window keeps growing across blocks while resetRequests stays the same; the first
        // block after a new request starts from this block's range alone.
        if (windowGoesOn && haveRange[i] != 0)
        {
            lo = std::min (heldMin[i], lo);
            hi = std::max (heldMax[i], hi);
        }

        auto& s = slots[i];
        s.value.store (value, std::memory_order_relaxed);
        s.minimum.store (lo, std::memory_order_relaxed);
        s.maximum.store (hi, std::memory_order_relaxed);
        s.fresh.store (true, std::memory_order_relaxed);
        heldMin[i] = lo;
        heldMax[i] = hi;
        haveRange[i] = 1;
    }

    lastResetRequests = requests;

    // Both routers start a fresh range for the next block.
    if (voiceRouter != nullptr)
        voiceRouter->resetRange();
    if (globalRouter != nullptr)
        globalRouter->resetRange();
}
} // namespace qv::matrix

#pragma once

#include "matrix/Layout.h"
#include "matrix/Router.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv::matrix
{
/** What the matrix does to each destination right now, published by the
    audio thread for the editor's knob rings: the value at the end of the
    block, the lowest and highest value since the editor's last poll, and
    whether the destination has a route at the current Morph at all.

    Two routers feed it: the newest sounding voice's router for per-note
    destinations, and the global router for the destinations only global
    sources reach (effects, follower times) or when no voice sounds. The
    display switches the routers' range tracking on for the blocks it reads
    them, and asks the processor to run the global router while some route
    starts at a global source.

    A window of minimum and maximum restarts when the editor polls (it bumps
    resetRequests), when the feeding router changes, and when the routes or
    the Morph change. The slots are relaxed atomics: a poll may mix two
    blocks, which a display can live with. Everything is sized at
    construction; the audio thread's two steps visit only the routes in the
    list, allocate nothing and never wait. */
class ModulationDisplay
{
public:
    struct Slot
    {
        std::atomic<float> value { 0.0f };   ///< at the end of the last block
        std::atomic<float> minimum { 0.0f }; ///< lowest in the current window
        std::atomic<float> maximum { 0.0f }; ///< highest in the current window
        std::atomic<bool> active { false };  ///< some route's depth is non-zero at the current Morph
        std::atomic<bool> fresh { false };   ///< written at the end of the last block
        bool routed = false;                 ///< audio thread's working flag
    };

    explicit ModulationDisplay (const Layout& layout);

    //==============================================================================
    // Audio thread.

    /** After the route-list rebuild: chooses the routers whose range the
        block tracks. Returns whether the global router must run this block. */
    bool beginBlock (const RouteList& routes, Router& globalRouter, Router* newestVoiceRouter) noexcept;

    /** After the last sub-block: publishes every routed destination from
        its router. morph is the "morph" parameter's raw value;
        newestVoiceRouter is the newest voice's router as it stands now. */
    void endBlock (const RouteList& routes, float morph, Router* newestVoiceRouter) noexcept;

    //==============================================================================
    // Editor (message thread): read generation and the slots, then finishPoll().

    const Layout& getLayout() const noexcept { return *layout; }
    int numSlots() const noexcept { return (int) slots.size(); }
    const Slot& slot (int destination) const noexcept { return slots[(size_t) destination]; }

    /** Counts the recomputations of `active`. */
    std::int32_t getGeneration() const noexcept { return generation.load (std::memory_order_relaxed); }

    /** Called after every poll: the next block starts a new window. */
    void finishPoll() noexcept { resetRequests.fetch_add (1, std::memory_order_relaxed); }

    /** Only global sources can reach the destination. */
    bool isGlobalOnly (int destination) const noexcept { return globalOnly[(size_t) destination] != 0; }

private:
    void recomputeActive (const RouteList& routes, float morph) noexcept;

    const Layout* layout;
    std::vector<Slot> slots;
    std::atomic<std::int32_t> generation { 0 };
    std::atomic<std::int32_t> resetRequests { 0 };
    Router* voiceRouter = nullptr;
    Router* globalRouter = nullptr;
    std::vector<float> heldMin, heldMax;
    std::vector<std::uint8_t> haveRange;
    std::vector<std::uint8_t> globalOnly;
    std::vector<std::uint8_t> fedByGlobal;
    std::vector<const Router*> lastRouter;
    std::int32_t lastPinVersion = -1;
    bool globalRoutes = false;
    std::int32_t lastListVersion = 0;
    std::int32_t lastResetRequests = 0;
    float lastMorph = -1.0f;
};
} // namespace qv::matrix

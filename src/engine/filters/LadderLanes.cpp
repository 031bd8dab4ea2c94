/*
 * Runs four voices' ladder filters side by side in SIMD lanes, over a whole chunk or one base-rate
 * frame, and decides when a slot may run that way. prepareLadderLanes comes first each time: when
 * every filter in the slot is a plain ladder, it moves the filters' memories into the lanes and
 * refreshes the coefficients of lanes whose change count moved; otherwise it hands the memories
 * back. Between runs, the memories live in the LadderLanes arrays. Each run loads them into
 * registers, steps, and stores them back.
 */
#include "engine/filters/LadderLanes.h"

namespace qv::filters
{
namespace
{
template <bool Biased>
void runChunk (LadderLanes& first, const LadderUpdates& updates1, LadderLanes* second, const LadderUpdates& updates2,
               const float (*x)[lanes], int frames, LaneMask parallelMask, LaneMask seriesMask,
               float (*out1)[lanes], float (*out2)[lanes]) noexcept
{
    // Four oversampled steps per base-rate frame; for example, frames = 16 gives n = 64.
    const auto n = oversampling * frames;
    LadderLanes::Running a (first);
    if (second == nullptr)
    {
        for (int k = 0; k < n; ++k)
        {
            const auto frame = k / oversampling;
            // New coefficients take effect only on a frame's first oversampled step. The
            // registers' memories are stored first because setLane restarts the lane from the
            // stored memories; reloading then picks up the new terms and the restarted memories.
            if (k % oversampling == 0 && updates1.changedLanes[frame] != 0)
            {
                a.store (first);
                updates1.apply (frame, first);
                a.load (first);
            }
            a.step<Biased> (Lanes::fromRawArray (x[k])).copyToRawArray (out1[k]);
        }
        a.store (first);
        return;
    }

    LadderLanes::Running b (*second);
    auto previous = Lanes (0.0f);
    // The loop runs one step past n so that slot 2, one oversampled frame behind, finishes frame n
    // - 1; at k = n slot 1 does nothing.
    for (int k = 0; k <= n; ++k)
    {
        auto y1 = previous;
        if (k < n)
        {
            const auto frame = k / oversampling;
            if (k % oversampling == 0 && updates1.changedLanes[frame] != 0)
            {
                a.store (first);
                updates1.apply (frame, first);
                a.load (first);
            }
            y1 = a.step<Biased> (Lanes::fromRawArray (x[k]));
            y1.copyToRawArray (out1[k]);
        }
        if (k > 0)
        {
            const auto j = k - 1;
            const auto frame = j / oversampling;
            if (j % oversampling == 0 && updates2.changedLanes[frame] != 0)
            {
                b.store (*second);
                updates2.apply (frame, *second);
                b.load (*second);
            }
            // previous is slot 1's output at step j, so series lanes feed it into slot 2, while
            // parallel lanes feed the raw input.
            const auto in2 = (Lanes::fromRawArray (x[j]) & parallelMask) + (previous & seriesMask);
            b.step<Biased> (in2).copyToRawArray (out2[j]);
        }
        previous = y1;
    }
    a.store (first);
    b.store (*second);
}

} // namespace

void runLadderChunk (bool biased, LadderLanes& first, const LadderUpdates& updates1, LadderLanes* second,
                     const LadderUpdates& updates2, const float (*x)[lanes], int frames, LaneMask parallelMask,
                     LaneMask seriesMask, float (*out1)[lanes], float (*out2)[lanes]) noexcept
{
    // The template is picked once here, so Biased is fixed for every step of the chunk.
    if (biased)
        runChunk<true> (first, updates1, second, updates2, x, frames, parallelMask, seriesMask, out1, out2);
    else
        runChunk<false> (first, updates1, second, updates2, x, frames, parallelMask, seriesMask, out1, out2);
}

/** Prepares a slot for the four-lane ladders: true when every voice's filter
    in the slot is a plain ladder (memories gathered on entry, coefficients
    whenever a filter changed); otherwise hands the memories back. */
bool prepareLadderLanes (LadderLanes& ladders, Filter* const* filters, int numVoices) noexcept
{
    bool allPlain = true;
    for (int v = 0; v < numVoices; ++v)
        allPlain = allPlain && filters[v]->isPlainLadder();

    if (! allPlain)
    {
        // Memories are handed back only when the lanes hold them; otherwise the filters' own
        // memories are already current.
        if (ladders.active)
        {
            for (int v = 0; v < numVoices; ++v)
                ladders.storeMemories (v, *filters[v]);
            ladders.active = false;
        }
        return false;
    }

    if (! ladders.active)
    {
        // The filters' own carried terms are current: no restart.
        for (int v = 0; v < numVoices; ++v)
        {
            ladders.gatherMemories (v, *filters[v]);
            ladders.gatherCoefficients (v, *filters[v]);
        }
        ladders.active = true;
        return true;
    }
    for (int v = 0; v < numVoices; ++v)
    {
        // A mismatch means the filter's coefficients changed since they were gathered. The lane
        // takes the new terms and restarts from its own memories, which are current while the
        // lanes are active.
        if (ladders.changeCounts[v] != filters[v]->getChangeCount())
        {
            ladders.gatherCoefficients (v, *filters[v]);
            ladders.restartLane (v, filters[v]->getLadderCoefficients());
        }
    }
    return true;
}

/** Runs one filter slot of a group for one base-rate frame: four-lane
    ladders when every voice's filter in the slot allows it (plain, as
    prepareLadderLanes found), else each filter in turn. */
void processSlot (bool plain, LadderLanes& ladders, Filter* const* filters, int numVoices,
                  const float (*input)[lanes], float (*output)[lanes]) noexcept
{
    if (plain)
    {
        ladders.process (input, output);
        return;
    }

    for (int k = 0; k < oversampling; ++k)
    {
        for (int v = 0; v < numVoices; ++v)
            output[k][v] = filters[v]->process (input[k][v]);
        // Lanes past the group's voices are written as zero, so every output lane is set.
        for (int v = numVoices; v < lanes; ++v)
            output[k][v] = 0.0f;
    }
}

} // namespace qv::filters

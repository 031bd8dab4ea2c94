#pragma once

#include "engine/filters/FilterLanes.h"
#include "engine/filters/MultimodeFilter.h"

/*  The voice filters' ladders for a group of four voices in the four lanes
    of a SIMD register: the coefficients and memories of one filter slot
    gathered from the voices' filters, the same arithmetic as the scalar
    ladder (runLadder) on every lane, and the runs that take a whole chunk or
    one frame at a time. Used by the filter bank only. */

namespace qv::filters
{
/** One filter slot (filter 1 or filter 2) of four voices as four-lane
    ladders: coefficients and memories gathered from the filters, the same
    arithmetic as the scalar ladder (runLadder) on every lane at once. */
struct LadderLanes
{
    using Terms = LadderTerms<float>;
    using LaneTerms = LadderTerms<Lanes>;

    // Every term the four-lane ladder reads, in one table for the gathering.
    static constexpr float Terms::*termFields[] = {
        &Terms::g, &Terms::g2, &Terms::g3, &Terms::estimateGain, &Terms::stateGain, &Terms::driveGain,
        &Terms::driveOffset, &Terms::stageGain, &Terms::stageOffset, &Terms::feedbackGain, &Terms::feedbackCubic,
        &Terms::carryGain, &Terms::carryOffset, &Terms::carryCubic, &Terms::restGain, &Terms::restOffset,
        &Terms::reach1, &Terms::reach2, &Terms::reach3, &Terms::tailGain, &Terms::tailCubic, &Terms::w1, &Terms::w2, &Terms::w4
    };
    static constexpr Lanes LaneTerms::*laneFields[] = {
        &LaneTerms::g, &LaneTerms::g2, &LaneTerms::g3, &LaneTerms::estimateGain, &LaneTerms::stateGain, &LaneTerms::driveGain,
        &LaneTerms::driveOffset, &LaneTerms::stageGain, &LaneTerms::stageOffset, &LaneTerms::feedbackGain, &LaneTerms::feedbackCubic,
        &LaneTerms::carryGain, &LaneTerms::carryOffset, &LaneTerms::carryCubic, &LaneTerms::restGain, &LaneTerms::restOffset,
        &LaneTerms::reach1, &LaneTerms::reach2, &LaneTerms::reach3, &LaneTerms::tailGain, &LaneTerms::tailCubic,
        &LaneTerms::w1, &LaneTerms::w2, &LaneTerms::w4
    };
    static constexpr int termCount = (int) std::size (termFields);
    static_assert (std::size (laneFields) == std::size (termFields));

    alignas (16) float terms[termCount][lanes];
    alignas (16) float s[4][lanes], rest[lanes], tail[lanes];
    int changeCounts[lanes];
    bool active = false;
    bool biasedLanes[lanes] {};
    bool biased = false; // any lane with age: the offset terms are not all zero

    void silence (int lane) noexcept
    {
        const Terms quiet;
        for (int t = 0; t < termCount; ++t)
            terms[t][lane] = quiet.*termFields[t];
        storeLane (lane, LadderMemory<float> {});
        changeCounts[lane] = -1;
        biasedLanes[lane] = false;
    }

    LadderMemory<float> lane (int l) const noexcept
    {
        LadderMemory<float> m;
        for (int n = 0; n < 4; ++n)
            m.s[n] = s[n][l];
        m.rest = rest[l];
        m.tail = tail[l];
        return m;
    }

    void storeLane (int l, const LadderMemory<float>& m) noexcept
    {
        for (int n = 0; n < 4; ++n)
            s[n][l] = m.s[n];
        rest[l] = m.rest;
        tail[l] = m.tail;
    }

    void gatherCoefficients (int l, const Filter& filter) noexcept
    {
        const auto& c = filter.getLadderCoefficients();
        for (int t = 0; t < termCount; ++t)
            terms[t][l] = c.*termFields[t];
        changeCounts[l] = filter.getChangeCount();
        biasedLanes[l] = hasLadderOffsets (c);
        biased = biasedLanes[0] || biasedLanes[1] || biasedLanes[2] || biasedLanes[3];
    }

    /** New coefficients: the carried estimate terms start again from the
        memories, as the filter's own set() does. */
    void restartLane (int l, const Terms& c) noexcept
    {
        auto m = lane (l);
        m.restart (c);
        storeLane (l, m);
    }

    void setLane (int l, const Terms& c, int changeCount) noexcept
    {
        for (int t = 0; t < termCount; ++t)
            terms[t][l] = c.*termFields[t];
        changeCounts[l] = changeCount;
        biasedLanes[l] = hasLadderOffsets (c);
        biased = biasedLanes[0] || biasedLanes[1] || biasedLanes[2] || biasedLanes[3];
        restartLane (l, c);
    }

    void gatherMemories (int l, Filter& filter) noexcept { storeLane (l, filter.ladderMemories()); }
    void storeMemories (int l, Filter& filter) const noexcept { filter.ladderMemories() = lane (l); }

    /** The lanes' coefficients and memories held in registers for a run of
        oversampled frames. */
    struct Running
    {
        Running() = default;
        explicit Running (const LadderLanes& l) noexcept { load (l); }

        void load (const LadderLanes& l) noexcept
        {
            for (int t = 0; t < termCount; ++t)
                c.*laneFields[t] = Lanes::fromRawArray (l.terms[t]);
            for (int n = 0; n < 4; ++n)
                m.s[n] = Lanes::fromRawArray (l.s[n]);
            m.rest = Lanes::fromRawArray (l.rest);
            m.tail = Lanes::fromRawArray (l.tail);
        }

        void store (LadderLanes& l) const noexcept
        {
            for (int n = 0; n < 4; ++n)
                m.s[n].copyToRawArray (l.s[n]);
            m.rest.copyToRawArray (l.rest);
            m.tail.copyToRawArray (l.tail);
        }

        /** One frame, soft-clipped as the scalar filter's output is. */
        template <bool Biased>
        Lanes step (Lanes x) noexcept { return softClipLanes (runLadder<Biased> (c, m, x)); }

        LaneTerms c;
        LadderMemory<Lanes> m;
    };

    /** Four oversampled frames through the four lanes. */
    void process (const float (*x)[lanes], float (*out)[lanes]) noexcept
    {
        if (biased)
            run<true> (x, out);
        else
            run<false> (x, out);
    }

    template <bool Biased>
    void run (const float (*x)[lanes], float (*out)[lanes]) noexcept
    {
        Running r (*this);
        for (int k = 0; k < oversampling; ++k)
            r.step<Biased> (Lanes::fromRawArray (x[k])).copyToRawArray (out[k]);
        r.store (*this);
    }

    /** Both slots at once, the second one frame behind the first so that the
        two ladders' chains of dependent steps overlap. */
    static void processPair (LadderLanes& first, LadderLanes& second, const float (*x)[lanes],
                             LaneMask parallelMask, LaneMask seriesMask,
                             float (*out1)[lanes], float (*out2)[lanes]) noexcept
    {
        if (first.biased || second.biased)
            runPair<true> (first, second, x, parallelMask, seriesMask, out1, out2);
        else
            runPair<false> (first, second, x, parallelMask, seriesMask, out1, out2);
    }

    template <bool Biased>
    static void runPair (LadderLanes& first, LadderLanes& second, const float (*x)[lanes],
                         LaneMask parallelMask, LaneMask seriesMask,
                         float (*out1)[lanes], float (*out2)[lanes]) noexcept
    {
        Running a (first), b (second);
        Lanes y1[oversampling];
        const auto secondInput = [&] (int k)
        {
            return (Lanes::fromRawArray (x[k]) & parallelMask) + (y1[k] & seriesMask);
        };
        y1[0] = a.step<Biased> (Lanes::fromRawArray (x[0]));
        for (int k = 1; k < oversampling; ++k)
        {
            y1[k] = a.step<Biased> (Lanes::fromRawArray (x[k]));
            b.step<Biased> (secondInput (k - 1)).copyToRawArray (out2[k - 1]);
        }
        b.step<Biased> (secondInput (oversampling - 1)).copyToRawArray (out2[oversampling - 1]);
        for (int k = 0; k < oversampling; ++k)
            y1[k].copyToRawArray (out1[k]);
        a.store (first);
        b.store (second);
    }
};

/** The coefficients that a slot's filters took on at the base-rate frames
    of a chunk, for the lanes that changed, so that the ladders can run the
    whole chunk after the controls have been applied to every frame. */
struct LadderUpdates
{
    unsigned changedLanes[chunkFrames];
    Filter::LadderCoefficients terms[chunkFrames][lanes];
    int changeCounts[chunkFrames][lanes];

    void record (int frame, int lane, const Filter& filter) noexcept
    {
        changedLanes[frame] |= 1u << lane;
        terms[frame][lane] = filter.getLadderCoefficients();
        changeCounts[frame][lane] = filter.getChangeCount();
    }

    /** Hands the frame's new coefficients to the lanes (between frames, with
        the memories stored). */
    void apply (int frame, LadderLanes& ladders) const noexcept
    {
        for (int l = 0; l < lanes; ++l)
            if ((changedLanes[frame] >> l) & 1u)
                ladders.setLane (l, terms[frame][l], changeCounts[frame][l]);
    }
};

/** A whole chunk (frames base-rate frames, four oversampled frames each)
    through slot 1 and, when second is given, slot 2, both four-lane ladders,
    with no other work between the frames; slot 2 runs one oversampled frame
    behind slot 1 so that the two ladders' chains overlap. */
void runLadderChunk (bool biased, LadderLanes& first, const LadderUpdates& updates1, LadderLanes* second,
                     const LadderUpdates& updates2, const float (*x)[lanes], int frames, LaneMask parallelMask,
                     LaneMask seriesMask, float (*out1)[lanes], float (*out2)[lanes]) noexcept;

/** Prepares a slot for the four-lane ladders: true when every voice's filter
    in the slot is a plain ladder (memories gathered on entry, coefficients
    whenever a filter changed); otherwise hands the memories back. */
bool prepareLadderLanes (LadderLanes& ladders, Filter* const* filters, int numVoices) noexcept;

/** Runs one filter slot of a group for one base-rate frame: four-lane
    ladders when every voice's filter in the slot allows it (plain, as
    prepareLadderLanes found), else each filter in turn. */
void processSlot (bool plain, LadderLanes& ladders, Filter* const* filters, int numVoices,
                  const float (*input)[lanes], float (*output)[lanes]) noexcept;
} // namespace qv::filters

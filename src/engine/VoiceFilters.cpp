/*
 * Filters up to four voices at once, one voice per SIMD lane, taking each block in chunks of 32
 * base-rate frames. Each chunk is upsampled by two polyphase half-band stages to four oversampled
 * frames per base frame, then run through filter slot 1 and, when any voice uses it, slot 2 (per
 * lane fed in series or in parallel). The slots are blended by balance, downsampled back, and
 * soft-clipped into the voice buffers. Each frame, drifted per-sample controls are set into each
 * voice's scalar Filter objects. When every filter in a slot is a plain ladder, four-lane ladders
 * run instead, borrowing the filters' coefficients and memories and handing the memories back at
 * the end of processGroup. Half-band memories are likewise loaded from each Bank at the start of
 * processGroup and stored at its end.
 */
#include "engine/VoiceFilters.h"

#include "engine/FilterShapers.h"

namespace qv::filters
{
namespace
{
constexpr int lanes = Bank::lanes;
using Lanes = juce::dsp::SIMDRegister<float>;
using LaneMask = Lanes::vMaskType;
// processGroup puts voice v in lane v, so the register width must equal the bank's lane count.
static_assert (Lanes::SIMDNumElements == (size_t) lanes, "one voice per SIMD lane");
constexpr int chunkFrames = 32; // base-rate frames per pass through the stages
// advanceDrift draws a new random drift target once every this many calls, one call per base-rate
// frame.
constexpr int driftPeriod = 512;
// The drift factor is recomputed at least this often, in base-rate frames, and also whenever the
// drift amount changes.
constexpr int factorPeriod = 16;

// Xorshift step with shifts 13, 17 and 5; the state read as a signed 32-bit integer and scaled by
// 2^-31 gives a value in [-1, 1). A zero state would stay zero, which is why seedRandoms never
// stores one.
float nextRandom (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) (std::int32_t) state * (1.0 / 2147483648.0));
}

/** True when any lane's magnitude is beyond 1, which is rare: the soft clip
    then takes the slow way. */
inline bool anyBeyondOne (Lanes y) noexcept
{
    // Clearing the sign bit gives each lane's magnitude bitwise; greaterThan sets every bit of a
    // lane whose magnitude exceeds 1.
    const auto beyond = Lanes::greaterThan (y & LaneMask::ElementType (0x7fffffffu), Lanes (1.0f));
   #if JUCE_USE_SIMD && (defined (__SSE2__) || defined (_M_X64))
    // movemask collects the four lanes' top bits, so any set lane mask makes it nonzero.
    return _mm_movemask_ps (_mm_castsi128_ps (beyond.value)) != 0;
   #elif JUCE_USE_SIMD && (defined (__aarch64__) || defined (_M_ARM64))
    // The largest lane of the mask is nonzero when any lane is set.
    return vmaxvq_u32 (beyond.value) != 0;
   #else
    // Without SIMD intrinsics the mask elements are summed; any set lane leaves a nonzero sum.
    return beyond.sum() != 0;
   #endif
}

// Spills the register to an array and applies the scalar softClipAboveOne to every lane, so each
// lane matches the scalar filter bit for bit.
Lanes softClipLanesBeyondOne (Lanes y) noexcept
{
    alignas (16) float v[lanes];
    y.copyToRawArray (v);
    for (auto& x : v)
        x = softClipAboveOne (x);
    return Lanes::fromRawArray (v);
}

/** The soft clip of the scalar filter's output, on four lanes. */
inline Lanes softClipLanes (Lanes y) noexcept
{
    // The common case returns the register untouched and skips the spill.
    return anyBeyondOne (y) ? softClipLanesBeyondOne (y) : y;
}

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
        &Terms::carryGain, &Terms::carryOffset, &Terms::carryCubic, &Terms::restGain, &Terms::restOffset, &Terms::reach1, &Terms::reach2, &Terms::reach3,
        &Terms::tailGain, &Terms::tailCubic, &Terms::w1, &Terms::w2, &Terms::w4
    };
    // Parallel to termFields: entry t of both tables names the same term, so Running::load moves
    // row t of terms into laneFields[t]. The static_assert checks only the lengths, so the order
    // must be kept matching by hand.
    static constexpr Lanes LaneTerms::*laneFields[] = {
        &LaneTerms::g, &LaneTerms::g2, &LaneTerms::g3, &LaneTerms::estimateGain, &LaneTerms::stateGain, &LaneTerms::driveGain,
        &LaneTerms::driveOffset, &LaneTerms::stageGain, &LaneTerms::stageOffset, &LaneTerms::feedbackGain, &LaneTerms::feedbackCubic,
        &LaneTerms::carryGain, &LaneTerms::carryOffset, &LaneTerms::carryCubic, &LaneTerms::restGain, &LaneTerms::restOffset, &LaneTerms::reach1, &LaneTerms::reach2, &LaneTerms::reach3,
        &LaneTerms::tailGain, &LaneTerms::tailCubic, &LaneTerms::w1, &LaneTerms::w2, &LaneTerms::w4
    };
    static constexpr int termCount = (int) std::size (termFields);
    static_assert (std::size (laneFields) == std::size (termFields));

    // Stored as one row per term and one column per lane, so each row loads as one register.
    alignas (16) float terms[termCount][lanes];
    // The four stage memories plus rest and tail, lane by lane, copied in and out of LadderMemory
    // by lane and storeLane.
    alignas (16) float s[4][lanes], rest[lanes], tail[lanes];
    // The filter's change count when its coefficients were last taken; prepareLadderLanes compares
    // it to spot changed filters, and silenced lanes hold -1.
    int changeCounts[lanes];
    // True while the lanes own the filters' memories, from gathering until storeMemories hands
    // them back.
    bool active = false;
    bool biasedLanes[lanes] {};
    bool biased = false; // any lane with age: the offset terms are not all zero

    // Gives a lane without a voice default terms and zero memories, so the vector arithmetic on it
    // stays defined. Its outputs are never written to a buffer.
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

    // Takes terms straight from the filter without restarting the carried terms, for when the
    // filter's own memories are current.
    void gatherCoefficients (int l, const Filter& filter) noexcept
    {
        const auto& c = filter.getLadderCoefficients();
        for (int t = 0; t < termCount; ++t)
            terms[t][l] = c.*termFields[t];
        changeCounts[l] = filter.getChangeCount();
        biasedLanes[l] = hasLadderOffsets (c);
        // One aged lane is enough to send the whole slot through the biased ladder.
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

    // Used for recorded mid-chunk updates. The terms come from the recorded copy rather than the
    // filter, because by then set() has already moved the filter on to a later frame's settings.
    void setLane (int l, const Terms& c, int changeCount) noexcept
    {
        for (int t = 0; t < termCount; ++t)
            terms[t][l] = c.*termFields[t];
        changeCounts[l] = changeCount;
        biasedLanes[l] = hasLadderOffsets (c);
        biased = biasedLanes[0] || biasedLanes[1] || biasedLanes[2] || biasedLanes[3];
        restartLane (l, c);
    }

    // The filter's memories become the lane's; the lane runs from them until storeMemories.
    void gatherMemories (int l, Filter& filter) noexcept { storeLane (l, filter.ladderMemories()); }
    // Must happen before the filter runs on its own again, or it would continue from stale
    // memories.
    void storeMemories (int l, Filter& filter) const noexcept { filter.ladderMemories() = lane (l); }

    /** The lanes' coefficients and memories held in registers for a run of
        oversampled frames. */
    struct Running
    {
        // Loading on construction means a Running is always ready to step.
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

        // Only memories are written back: the coefficients do not change while running.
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
        // The biased choice is made once for the whole call, not per frame.
        if (biased)
            run<true> (x, out);
        else
            run<false> (x, out);
    }

    template <bool Biased>
    void run (const float (*x)[lanes], float (*out)[lanes]) noexcept
    {
        // The whole set of coefficients and memories lives in registers for the four steps and is
        // spilled once after them.
        Running r (*this);
        for (int k = 0; k < Bank::oversampling; ++k)
            r.step<Biased> (Lanes::fromRawArray (x[k])).copyToRawArray (out[k]);
        r.store (*this);
    }

    /** Both slots at once, the second one frame behind the first so that the
        two ladders' chains of dependent steps overlap. */
    static void processPair (LadderLanes& first, LadderLanes& second, const float (*x)[lanes],
                             LaneMask parallelMask, LaneMask seriesMask,
                             float (*out1)[lanes], float (*out2)[lanes]) noexcept
    {
        // If either slot has an aged lane, both run the biased ladder.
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
        // Slot 2's input per lane is the dry input where the parallel mask is set, and slot 1's
        // output where the series mask is set. The masks are complementary, so the sum selects
        // one.
        Running a (first), b (second);
        Lanes y1[Bank::oversampling];
        const auto secondInput = [&] (int k)
        {
            return (Lanes::fromRawArray (x[k]) & parallelMask) + (y1[k] & seriesMask);
        };
        // With four oversampled frames the step order is a0, a1 b0, a2 b1, a3 b2, then b3. Each b
        // step uses the y1 that slot 1 produced one step earlier.
        y1[0] = a.step<Biased> (Lanes::fromRawArray (x[0]));
        for (int k = 1; k < Bank::oversampling; ++k)
        {
            y1[k] = a.step<Biased> (Lanes::fromRawArray (x[k]));
            b.step<Biased> (secondInput (k - 1)).copyToRawArray (out2[k - 1]);
        }
        // Slot 2's last frame has no slot-1 step beside it, so it runs alone after the loop.
        b.step<Biased> (secondInput (Bank::oversampling - 1)).copyToRawArray (out2[Bank::oversampling - 1]);
        for (int k = 0; k < Bank::oversampling; ++k)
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
    // Bit l is set when lane l's filter changed at that frame. Only bits set by record make terms
    // and changeCounts meaningful; processGroup clears the bits of the frames it uses at each
    // chunk.
    unsigned changedLanes[chunkFrames];
    Filter::LadderCoefficients terms[chunkFrames][lanes];
    int changeCounts[chunkFrames][lanes];

    // Called right after a successful set(), so the copy is that frame's coefficients, not the
    // ones a later frame will leave in the filter.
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
        // setLane restarts each changed lane from its current memories, which is why the caller
        // spills the registers before and reloads after.
        for (int l = 0; l < lanes; ++l)
            if ((changedLanes[frame] >> l) & 1u)
                ladders.setLane (l, terms[frame][l], changeCounts[frame][l]);
    }
};

/** A whole chunk (frames base-rate frames, four oversampled frames each)
    through slot 1 and, when second is given, slot 2, both four-lane ladders,
    with no other work between the frames; slot 2 runs one oversampled frame
    behind slot 1 so that the two ladders' chains overlap. */
template <bool Biased>
void runLadderChunk (LadderLanes& first, const LadderUpdates& updates1, LadderLanes* second, const LadderUpdates& updates2,
                     const float (*x)[lanes], int frames, LaneMask parallelMask, LaneMask seriesMask,
                     float (*out1)[lanes], float (*out2)[lanes]) noexcept
{
    // The total count of oversampled frames in the chunk, for example 4 × 32 = 128.
    const auto n = Bank::oversampling * frames;
    LadderLanes::Running a (first);
    if (second == nullptr)
    {
        for (int k = 0; k < n; ++k)
        {
            const auto frame = k / Bank::oversampling;
            // Updates land only at the first oversampled step of a base frame, so each frame's
            // coefficients cover exactly its four steps. Frame 0 is never recorded; its
            // coefficients were taken by prepareLadderLanes.
            if (k % Bank::oversampling == 0 && updates1.changedLanes[frame] != 0)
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
    // One extra pass lets slot 2, running a step behind slot 1, finish the chunk's last
    // oversampled frame.
    for (int k = 0; k <= n; ++k)
    {
        // At the extra pass k == n there is no new slot-1 output. previous still holds slot 1's
        // output at frame n - 1, which the slot-2 step reads.
        auto y1 = previous;
        if (k < n)
        {
            const auto frame = k / Bank::oversampling;
            if (k % Bank::oversampling == 0 && updates1.changedLanes[frame] != 0)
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
            const auto frame = j / Bank::oversampling;
            // Slot 2 takes its frame's updates at its own first step of that frame, one step after
            // slot 1 took its own.
            if (j % Bank::oversampling == 0 && updates2.changedLanes[frame] != 0)
            {
                b.store (*second);
                updates2.apply (frame, *second);
                b.load (*second);
            }
            // previous is slot 1's output at frame j, the series input for slot 2 at the same
            // frame.
            const auto in2 = (Lanes::fromRawArray (x[j]) & parallelMask) + (previous & seriesMask);
            b.step<Biased> (in2).copyToRawArray (out2[j]);
        }
        previous = y1;
    }
    a.store (first);
    b.store (*second);
}

/** Prepares a slot for the four-lane ladders: true when every voice's filter
    in the slot is a plain ladder (memories gathered on entry, coefficients
    whenever a filter changed); otherwise hands the memories back. */
bool prepareLadderLanes (LadderLanes& ladders, Filter* const* filters, int numVoices) noexcept
{
    // A slot runs four-lane only when every present voice's filter is plain; one exception sends
    // all of them through the scalar path.
    bool allPlain = true;
    for (int v = 0; v < numVoices; ++v)
        allPlain = allPlain && filters[v]->isPlainLadder();

    if (! allPlain)
    {
        // Leaving the lanes: the filters take back the memories the lanes advanced, so the scalar
        // path continues without a jump.
        if (ladders.active)
        {
            for (int v = 0; v < numVoices; ++v)
                ladders.storeMemories (v, *filters[v]);
            ladders.active = false;
        }
        return false;
    }

    // Entering the lanes: memories and coefficients both come from the filters, and changeCounts
    // is filled for later comparisons.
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
        // A different change count means set() gave new coefficients since they were taken. The
        // lane keeps its own memories, which are newer than the filter's while active, and
        // restarts the carried terms from them.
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

    // Scalar path: each voice's filter runs its four oversampled frames in turn.
    for (int k = 0; k < Bank::oversampling; ++k)
    {
        for (int v = 0; v < numVoices; ++v)
            output[k][v] = filters[v]->process (input[k][v]);
        // Unused lanes get zeros so the blend and downsampling read defined values.
        for (int v = numVoices; v < lanes; ++v)
            output[k][v] = 0.0f;
    }
}

/** One polyphase branch, a cascade of first-order allpass sections
    (y = c x + s; s = x - c y), over a run of frames with its memories held
    in registers: frame i reads input[i * inStride], writes output[i * outStride]. */
template <int count>
void runBranch (const float* coefficients, float (*memory)[lanes], const float (*input)[lanes], int inStride,
                float (*output)[lanes], int outStride, int frames) noexcept
{
    // With count 0 the arrays still need one element; the loops then copy input to output
    // unchanged.
    constexpr int size = count > 0 ? count : 1;
    Lanes c[size], state[size];
    for (int n = 0; n < count; ++n)
    {
        // The section coefficients are shared by all lanes; only the memories differ per voice.
        c[n] = Lanes::expand (coefficients[n]);
        state[n] = Lanes::fromRawArray (memory[n]);
    }
    for (int i = 0; i < frames; ++i)
    {
        auto x = Lanes::fromRawArray (input[i * inStride]);
        for (int n = 0; n < count; ++n)
        {
            // Each section feeds the next, so the frame's value is updated in place along the
            // cascade.
            const auto y = c[n] * x + state[n];
            state[n] = x - c[n] * y;
            x = y;
        }
        x.copyToRawArray (output[i * outStride]);
    }
    for (int n = 0; n < count; ++n)
        state[n].copyToRawArray (memory[n]);
}

/** Both branches of a stage in one pass, two independent chains of
    allpass sections side by side (each alone waits on its own memories):
    the up direction feeds both from one frame and writes two, the down
    direction feeds them from two frames and writes their half sum, the odd
    branch one frame late. The arithmetic is that of runBranch. */
template <int evenCount, int oddCount>
struct StageRunner
{
    static void up (const float* coefficients, float (*memory)[lanes], const float (*input)[lanes],
                    float (*output)[lanes], int frames) noexcept
    {
        // Coefficients 0..evenCount-1 belong to the even branch and the rest to the odd branch,
        // matching the memory rows.
        constexpr int count = evenCount + oddCount;
        Lanes c[count], state[count];
        for (int n = 0; n < count; ++n)
        {
            c[n] = Lanes::expand (coefficients[n]);
            state[n] = Lanes::fromRawArray (memory[n]);
        }
        for (int i = 0; i < frames; ++i)
        {
            const auto x = Lanes::fromRawArray (input[i]);
            auto even = x, odd = x;
            for (int n = 0; n < evenCount; ++n)
            {
                const auto y = c[n] * even + state[n];
                state[n] = even - c[n] * y;
                even = y;
            }
            for (int n = evenCount; n < count; ++n)
            {
                const auto y = c[n] * odd + state[n];
                state[n] = odd - c[n] * y;
                odd = y;
            }
            // Even outputs fill even oversampled frames and odd outputs the odd ones, doubling the
            // frame count.
            even.copyToRawArray (output[2 * i]);
            odd.copyToRawArray (output[2 * i + 1]);
        }
        for (int n = 0; n < count; ++n)
            state[n].copyToRawArray (memory[n]);
    }

    static void down (const float* coefficients, float (*memory)[lanes], float* delayedOdd, const float (*input)[lanes],
                      float (*output)[lanes], int frames) noexcept
    {
        constexpr int count = evenCount + oddCount;
        Lanes c[count], state[count];
        for (int n = 0; n < count; ++n)
        {
            c[n] = Lanes::expand (coefficients[n]);
            state[n] = Lanes::fromRawArray (memory[n]);
        }
        const auto half = Lanes::expand (0.5f);
        // The odd branch's last output of the previous call, carried so that each output pairs
        // with the odd output one frame back even across chunks.
        auto delayed = Lanes::fromRawArray (delayedOdd);
        for (int i = 0; i < frames; ++i)
        {
            auto even = Lanes::fromRawArray (input[2 * i]);
            auto odd = Lanes::fromRawArray (input[2 * i + 1]);
            for (int n = 0; n < evenCount; ++n)
            {
                const auto y = c[n] * even + state[n];
                state[n] = even - c[n] * y;
                even = y;
            }
            for (int n = evenCount; n < count; ++n)
            {
                const auto y = c[n] * odd + state[n];
                state[n] = odd - c[n] * y;
                odd = y;
            }
            ((even + delayed) * half).copyToRawArray (output[i]);
            delayed = odd;
        }
        delayed.copyToRawArray (delayedOdd);
        for (int n = 0; n < count; ++n)
            state[n].copyToRawArray (memory[n]);
    }
};

// Chooses the compiled runner for the count so the cascade length is known at compile time. Counts
// outside 0..maxCoefficients are clamped; the static_assert ties the nine-entry table to
// maxCoefficients.
void runBranch (int count, const float* coefficients, float (*memory)[lanes], const float (*input)[lanes], int inStride,
                float (*output)[lanes], int outStride, int frames) noexcept
{
    using Runner = void (*) (const float*, float (*)[lanes], const float (*)[lanes], int, float (*)[lanes], int, int) noexcept;
    static constexpr Runner runners[] = { runBranch<0>, runBranch<1>, runBranch<2>, runBranch<3>, runBranch<4>,
                                          runBranch<5>, runBranch<6>, runBranch<7>, runBranch<8> };
    static_assert (std::size (runners) == HalfBand::maxCoefficients + 1);
    runners[std::clamp (count, 0, HalfBand::maxCoefficients)] (coefficients, memory, input, inStride, output, outStride, frames);
}

/** True when all n values equal the first (written so that it vectorises). */
bool isSteady (const float* values, int n) noexcept
{
    // Reads values[0], so n must be at least 1; processGroup always passes a chunk of one or more
    // frames.
    const auto first = values[0];
    int equal = 0;
    // Counting rather than stopping at the first difference keeps the loop free of early exits.
    for (int i = 0; i < n; ++i)
        equal += values[i] == first ? 1 : 0;
    return equal == n;
}

LaneMask laneMask (const bool (&flags)[lanes]) noexcept
{
    alignas (16) LaneMask::ElementType bits[lanes];
    for (int l = 0; l < lanes; ++l)
        bits[l] = flags[l] ? ~LaneMask::ElementType (0) : LaneMask::ElementType (0);
    return LaneMask::fromRawArray (bits);
}
} // namespace

// Sizes every per-sample control array to the largest block, at least one, filled with zeros.
// processGroup reads them at offsets up to numSamples - 1, so a block must not exceed this size.
void Controls::prepare (int maximumBlockSize)
{
    const auto size = (size_t) std::max (maximumBlockSize, 1);
    for (auto* array : { &cutoff1, &cutoff2, &resonance1, &resonance2, &drive1, &drive2, &morph1, &morph2, &balance, &era })
        array->assign (size, 0.0f);
}

//==============================================================================
void Bank::HalfBandLanes::load (Bank* const* banks, int numBanks, int designIndex) noexcept
{
    // designIndex picks both the half-band design and the matching stage memories in each Bank.
    const auto& design = HalfBand::designs()[(size_t) designIndex];
    coefficients = design.coefficients;
    count = design.count;
    evenCount = design.evenCount;
    stage = designIndex;
    for (int l = 0; l < lanes; ++l)
    {
        // Lanes past numBanks start with zero memories so they filter silence.
        const auto* memory = l < numBanks ? &banks[l]->stages[(size_t) designIndex] : nullptr;
        for (int n = 0; n < HalfBand::maxCoefficients; ++n)
        {
            up[n][l] = memory != nullptr ? memory->up[(size_t) n] : 0.0f;
            down[n][l] = memory != nullptr ? memory->down[(size_t) n] : 0.0f;
        }
        delayedOdd[l] = memory != nullptr ? memory->delayedOdd : 0.0f;
    }
}

// Writes back only the lanes that have a bank, to the stage recorded by load, so load must come
// first.
void Bank::HalfBandLanes::store (Bank* const* banks, int numBanks) const noexcept
{
    for (int l = 0; l < std::min (numBanks, lanes); ++l)
    {
        auto& memory = banks[l]->stages[(size_t) stage];
        for (int n = 0; n < HalfBand::maxCoefficients; ++n)
        {
            memory.up[(size_t) n] = up[n][l];
            memory.down[(size_t) n] = down[n][l];
        }
        memory.delayedOdd = delayedOdd[l];
    }
}

// Writes 2 × inputFrames frames to output.
void Bank::HalfBandLanes::upsample (const float (*input)[lanes], float (*output)[lanes], int inputFrames) noexcept
{
    // The two designs the voices use run as fused stages; any other as two
    // branches in turn.
    if (evenCount == 3 && count == 5)
        return StageRunner<3, 2>::up (coefficients.data(), up, input, output, inputFrames);
    if (evenCount == 2 && count == 4)
        return StageRunner<2, 2>::up (coefficients.data(), up, input, output, inputFrames);

    const auto oddCount = count - evenCount;
    // The generic path runs each branch from the same input with stride 1 and interleaves their
    // outputs with stride 2: even frames first, then odd frames through output + 1.
    runBranch (evenCount, coefficients.data(), up, input, 1, output, 2, inputFrames);
    runBranch (oddCount, coefficients.data() + evenCount, up + evenCount, input, 1, output + 1, 2, inputFrames);
}

void Bank::HalfBandLanes::downsample (const float (*input)[lanes], float (*output)[lanes], int outputFrames) noexcept
{
    if (evenCount == 3 && count == 5)
        return StageRunner<3, 2>::down (coefficients.data(), down, delayedOdd, input, output, outputFrames);
    if (evenCount == 2 && count == 4)
        return StageRunner<2, 2>::down (coefficients.data(), down, delayedOdd, input, output, outputFrames);

    // The odd branch's scratch holds 64 output frames; longer requests are done in runs of 64,
    // with delayedOdd carried between runs.
    constexpr int run = 64;
    alignas (16) float odd[run][lanes];
    const auto oddCount = count - evenCount;
    const auto half = Lanes::expand (0.5f);
    for (int done = 0; done < outputFrames; done += run)
    {
        const auto frames = std::min (run, outputFrames - done);
        auto* out = output + done;
        const auto* in = input + 2 * done;
        // The even branch writes straight into the output, which the loop below then combines in
        // place.
        runBranch (evenCount, coefficients.data(), down, in, 2, out, 1, frames);
        runBranch (oddCount, coefficients.data() + evenCount, down + evenCount, in + 1, 2, odd, 1, frames);
        // Each output pairs the even branch with the odd branch one frame back.
        auto delayed = Lanes::fromRawArray (delayedOdd);
        for (int i = 0; i < frames; ++i)
        {
            ((Lanes::fromRawArray (out[i]) + delayed) * half).copyToRawArray (out[i]);
            delayed = Lanes::fromRawArray (odd[i]);
        }
        delayed.copyToRawArray (delayedOdd);
    }
}

//==============================================================================
void Bank::prepare (double sampleRate)
{
    // Calling it here builds the shared designs before any audio call needs them.
    HalfBand::designs(); // designed here, never on the audio thread
    // The filters run at the oversampled rate, four frames per base frame.
    filter1.prepare (oversampling * sampleRate);
    filter2.prepare (oversampling * sampleRate);
    // One-pole smoothing coefficient for the drift with a 0.6 s time constant in base-rate frames.
    // At 48 kHz it is 1 - exp(-1/28800), about 3.47e-5.
    driftCoefficient = (float) (1.0 - std::exp (-1.0 / (0.6 * sampleRate)));
    reset();
}

void Bank::reset() noexcept
{
    filter1.reset();
    filter2.reset();
    // Clears the half-band memories of both stages, including delayedOdd.
    stages = {};
}

void Bank::seedRandoms (std::uint32_t seed) noexcept
{
    // A zero seed is replaced, since xorshift would stay at zero.
    driftState = seed != 0 ? seed : 0x9E3779B9u;
    // The two offsets are drawn once per seed and stay fixed, giving each voice its own constant
    // detune and resonance shift.
    driftOffset = nextRandom (driftState);
    resonanceOffset = nextRandom (driftState);
    driftTarget = nextRandom (driftState);
    smoothedDrift = 0.0f;
    // Zero countdowns make the first advanceDrift draw a target and compute the factor.
    driftCountdown = 0;
    factorCountdown = 0;
    lastDrift = -1.0f;
    driftFactor = 1.0f;
}

// Called once per base-rate frame per voice. It returns true when driftFactor was recomputed,
// which processGroup uses to skip set() for steady voices.
inline bool Bank::advanceDrift (float amount) noexcept
{
    if (driftCountdown <= 0)
    {
        driftTarget = nextRandom (driftState);
        driftCountdown = driftPeriod;
    }
    --driftCountdown;
    // Moves the smoothed drift toward the target by driftCoefficient of the gap each frame.
    smoothedDrift += (driftTarget - smoothedDrift) * driftCoefficient;

    const auto renewed = factorCountdown <= 0 || amount != lastDrift;
    if (renewed)
    {
        // The exponent is in cents: amount × (50 × offset + 30 × smoothed), so up to ±80 cents at
        // amount 1. For example, offset 1 and smoothed 0 give 50 cents, a factor of 2^(50/1200),
        // about 1.029.
        driftFactor = std::exp2 (amount * (50.0f * driftOffset + 30.0f * smoothedDrift) / 1200.0f);
        factorCountdown = factorPeriod;
        lastDrift = amount;
    }
    --factorCountdown;
    return renewed;
}

//==============================================================================
void Bank::processGroup (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                         int numVoices, int numSamples) noexcept
{
    // Voices beyond the lane count are not processed.
    numVoices = std::min (numVoices, lanes);
    if (numVoices <= 0 || numSamples <= 0)
        return;
    // When the first voice has both slots off, the buffers are left as they are.
    if (controls[0]->type1 == typeOff && controls[0]->type2 == typeOff)
        return;

    // Stage 0 works at the base to double rate and stage 1 at the double to quadruple rate.
    HalfBandLanes firstStage, secondStage;
    firstStage.load (banks, numVoices, 0);
    secondStage.load (banks, numVoices, 1);

    // The ladders start silenced and inactive each call; the first frame's prepareLadderLanes
    // gathers from the filters.
    LadderLanes ladders1, ladders2;
    for (int l = 0; l < lanes; ++l)
    {
        ladders1.silence (l);
        ladders2.silence (l);
    }

    Filter* filters1[lanes] {};
    Filter* filters2[lanes] {};
    for (int v = 0; v < numVoices; ++v)
    {
        filters1[v] = &banks[v]->filter1;
        filters2[v] = &banks[v]->filter2;
    }

    alignas (16) float base[chunkFrames][lanes];
    alignas (16) float doubled[2 * chunkFrames][lanes];
    alignas (16) float quadrupled[4 * chunkFrames][lanes];
    alignas (16) float filtered[4 * chunkFrames][lanes];
    alignas (16) float slot1[4 * chunkFrames][lanes];
    alignas (16) float slot2Input[Bank::oversampling][lanes];
    alignas (16) float slot2[4 * chunkFrames][lanes];
    alignas (16) float balances[chunkFrames][lanes];
    LadderUpdates updates1, updates2;

    // Per lane: what filter 2 hears, and what filter 1 is balanced against.
    bool parallelFlags[lanes] {}, seriesFlags[lanes] {}, secondFlags[lanes] {}, dryFlags[lanes] {}, firstFlags[lanes] {};
    // Per lane the flags choose what the balance blends slot 1 with. With slot 2 on, it uses slot
    // 2's output. With slot 2 off in parallel mode, it uses the dry input. With slot 2 off in
    // series mode, it uses slot 1 itself, so balance has no effect.
    for (int v = 0; v < lanes; ++v)
    {
        const auto present = v < numVoices;
        const auto parallel = present && controls[v]->parallel;
        const auto secondOn = present && controls[v]->type2 != typeOff;
        parallelFlags[v] = parallel;
        seriesFlags[v] = ! parallel;
        secondFlags[v] = secondOn;
        dryFlags[v] = ! secondOn && parallel;
        firstFlags[v] = ! secondOn && ! parallel;
    }
    const auto parallelMask = laneMask (parallelFlags), seriesMask = laneMask (seriesFlags);
    const auto secondMask = laneMask (secondFlags), dryMask = laneMask (dryFlags), firstMask = laneMask (firstFlags);
    // allLadders lets whole chunks run only when slot 1 is a ladder everywhere and slot 2 is a
    // ladder or off. aged selects the biased chunk runner.
    bool anySecond = false, allLadders = true, aged = false;
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& c = *controls[v];
        anySecond = anySecond || c.type2 != typeOff;
        allLadders = allLadders && c.type1 == typeLadder && (c.type2 == typeLadder || c.type2 == typeOff);
        aged = aged || c.age != 0.0f;
    }
    // If any voice uses slot 2, it runs on every lane, so every voice must then have a ladder
    // there.
    for (int v = 0; v < numVoices; ++v)
        allLadders = allLadders && (! anySecond || controls[v]->type2 == typeLadder);
    // Neither path writes slot2 when no voice uses it, so it stays zero for the whole call.
    if (! anySecond)
        std::fill (&slot2[0][0], &slot2[0][0] + 4 * chunkFrames * lanes, 0.0f);
    // The plain flags are found at the first frame of the call; after that they are only rechecked
    // when a slot's filter changed.
    bool slotDecided = false, plain1 = false, plain2 = false;

    for (int offset = 0; offset < numSamples; offset += chunkFrames)
    {
        // The last chunk may be shorter than chunkFrames.
        const auto frames = std::min (chunkFrames, numSamples - offset);
        // Gathered a chunk at a time: the vector loads then never wait for
        // the lanes' separate stores.
        for (int i = 0; i < frames; ++i)
            for (int l = 0; l < lanes; ++l)
            {
                base[i][l] = l < numVoices ? buffers[l][offset + i] : 0.0f;
                // Balance is clamped to [0, 1] per frame; absent lanes get 0.
                balances[i][l] = l < numVoices ? std::clamp (controls[l]->balance[(size_t) (offset + i)], 0.0f, 1.0f) : 0.0f;
            }

        // For example 32 base frames become 64, then 128 oversampled frames.
        firstStage.upsample (base, doubled, frames);
        secondStage.upsample (doubled, quadrupled, 2 * frames);

        // Ladders without era (which alone can make a ladder need the
        // per-filter path) run the whole chunk at once after the controls
        // reached every frame; each frame's new coefficients are recorded.
        bool wholeChunk = allLadders;
        for (int v = 0; v < numVoices && wholeChunk; ++v)
            for (int i = 0; i < frames && wholeChunk; ++i)
                wholeChunk = controls[v]->era[(size_t) (offset + i)] <= 0.3f;
        // A voice is steady when all nine per-sample controls that reach its filters hold one
        // value across the chunk.
        bool steady[lanes] {};
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& c = *controls[v];
            steady[v] = true;
            for (const auto* a : { &c.cutoff1, &c.cutoff2, &c.resonance1, &c.resonance2, &c.drive1, &c.drive2, &c.morph1, &c.morph2, &c.era })
                steady[v] = steady[v] && isSteady (a->data() + offset, frames);
        }
        std::fill (updates1.changedLanes, updates1.changedLanes + frames, 0u);
        std::fill (updates2.changedLanes, updates2.changedLanes + frames, 0u);

        for (int i = 0; i < frames; ++i)
        {
            const auto s = (size_t) (offset + i);
            // Frame 0 always takes the normal path, so the slots are prepared from its settings.
            // Later frames of a whole chunk only record their new coefficients.
            const auto recording = wholeChunk && i > 0;
            bool changed1 = false, changed2 = false;
            for (int v = 0; v < numVoices; ++v)
            {
                auto& bank = *banks[v];
                const auto& c = *controls[v];
                // With steady controls the filters' inputs move only with the
                // drift factor: set() would find nothing new in between.
                if (! bank.advanceDrift (c.drift) && steady[v] && i > 0)
                    continue;
                // Each voice's fixed resonance offset, scaled to at most ±0.05 × drift; drift 1
                // with offset 0.5 adds 0.025.
                const auto resonanceDrift = c.drift * 0.05f * bank.resonanceOffset;
                // A slot that was just switched off still gets one set() call, so its filter
                // learns it is off.
                if (c.type1 != typeOff || bank.filter1.getType() != typeOff)
                    if (bank.filter1.set (c.type1, c.cutoff1[s] * bank.driftFactor, std::clamp (c.resonance1[s] + resonanceDrift, 0.0f, 1.0f),
                                          c.morph1[s], c.drive1[s], c.age, c.era[s]))
                    {
                        changed1 = true;
                        if (recording)
                            updates1.record (i, v, bank.filter1);
                    }
                if (c.type2 != typeOff || bank.filter2.getType() != typeOff)
                    if (bank.filter2.set (c.type2, c.cutoff2[s] * bank.driftFactor, std::clamp (c.resonance2[s] + resonanceDrift, 0.0f, 1.0f),
                                          c.morph2[s], c.drive2[s], c.age, c.era[s]))
                    {
                        changed2 = true;
                        if (recording)
                            updates2.record (i, v, bank.filter2);
                    }
            }
            // Recorded frames are not filtered here; runLadderChunk runs them after the loop.
            if (recording)
                continue;

            // Whether a slot runs as four-lane ladders changes only with its
            // filters' settings.
            if (changed1 || ! slotDecided)
                plain1 = prepareLadderLanes (ladders1, filters1, numVoices);
            if (anySecond && (changed2 || ! slotDecided))
                plain2 = prepareLadderLanes (ladders2, filters2, numVoices);
            slotDecided = true;

            // Decided at frame 0: a whole chunk also needs both slots plain. Once this is false,
            // later frames are neither recorded nor skipped.
            wholeChunk = wholeChunk && plain1 && (plain2 || ! anySecond);
            if (wholeChunk)
                continue;

            // Four oversampled frames per base frame, so base frame i starts at 4i.
            const auto* input = quadrupled + 4 * i;
            auto* out1 = slot1 + 4 * i;
            auto* out2 = slot2 + 4 * i;
            // Both slots as four-lane ladders run interleaved, slot 2 a step behind.
            if (anySecond && plain1 && plain2)
            {
                LadderLanes::processPair (ladders1, ladders2, input, parallelMask, seriesMask, out1, out2);
            }
            else
            {
                processSlot (plain1, ladders1, filters1, numVoices, input, out1);
                if (anySecond)
                {
                    // Builds slot 2's input lane by lane: the dry input for parallel lanes and
                    // slot 1's output for series lanes.
                    for (int k = 0; k < Bank::oversampling; ++k)
                        ((Lanes::fromRawArray (input[k]) & parallelMask) + (Lanes::fromRawArray (out1[k]) & seriesMask))
                            .copyToRawArray (slot2Input[k]);
                    processSlot (plain2, ladders2, filters2, numVoices, slot2Input, out2);
                }
            }
        }

        // Runs all frames of the chunk, frame 0 included, applying each recorded update at its
        // frame.
        if (wholeChunk)
        {
            auto* second = anySecond ? &ladders2 : nullptr;
            if (aged)
                runLadderChunk<true> (ladders1, updates1, second, updates2, quadrupled, frames, parallelMask, seriesMask, slot1, slot2);
            else
                runLadderChunk<false> (ladders1, updates1, second, updates2, quadrupled, frames, parallelMask, seriesMask, slot1, slot2);
        }

        for (int i = 0; i < frames; ++i)
        {
            const auto balance = Lanes::fromRawArray (balances[i]);
            for (int k = 4 * i; k < 4 * i + Bank::oversampling; ++k)
            {
                // The blend first + balance × (other - first) gives slot 1 at balance 0 and other
                // at 1. At 0.25 it gives 0.75 × first + 0.25 × other.
                const auto first = Lanes::fromRawArray (slot1[k]);
                const auto other = (Lanes::fromRawArray (slot2[k]) & secondMask) + (Lanes::fromRawArray (quadrupled[k]) & dryMask)
                                 + (first & firstMask);
                (first + balance * (other - first)).copyToRawArray (filtered[k]);
            }
        }

        // 128 oversampled frames back to 64, then to 32 at the base rate.
        secondStage.downsample (filtered, doubled, 2 * frames);
        firstStage.downsample (doubled, base, frames);

        for (int v = 0; v < numVoices; ++v)
            for (int i = 0; i < frames; ++i)
                buffers[v][offset + i] = softClipAboveOne (base[i][v]);
    }

    // The lane ladders are local to this call, so their memories go back to the filters before
    // returning.
    for (int v = 0; v < numVoices; ++v)
    {
        if (ladders1.active)
            ladders1.storeMemories (v, *filters1[v]);
        if (ladders2.active)
            ladders2.storeMemories (v, *filters2[v]);
    }
    // Stores the half-band memories for the next call, each stage to the bank slot it was loaded
    // from.
    firstStage.store (banks, numVoices);
    secondStage.store (banks, numVoices);
}
} // namespace qv::filters

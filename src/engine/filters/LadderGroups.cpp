#include "engine/filters/VoiceFilters.h"

#include "engine/filters/BankControls.h"
#include "engine/filters/LadderLanes.h"
#include "engine/filters/LadderWide.h"

/*  The ladders of several groups of four voices side by side: when every
    filter of every voice is a ladder clear of era's lossy stages, one
    group's ladder is a chain of dependent steps that leaves the processor
    mostly waiting, so two to four groups (six on the eight-lane ladders of
    AVX) step their chains interleaved. The oversampling stages run every
    group at once as well. The results are processGroup's, bit for bit. */

namespace qv::filters
{
using namespace bankparts;

namespace
{
// The input of a wide ladder's silent half.
alignas (16) const float silentFrames[oversampling * chunkFrames][lanes] {};

/** A slot of two groups' four-lane ladders into the wide ladder's layout. */
void loadWide (wide::Running& r, const LadderLanes& low, const LadderLanes& high) noexcept
{
    static_assert (LadderLanes::termCount + 1 == wide::Running::termCount, "every term but the folded ladder's feedback");
    for (int t = 0; t < LadderLanes::termCount; ++t)
        for (int l = 0; l < lanes; ++l)
        {
            r.terms[t][l] = low.terms[t][l];
            r.terms[t][lanes + l] = high.terms[t][l];
        }
    std::fill (r.terms[LadderLanes::termCount], r.terms[LadderLanes::termCount] + wide::width, 0.0f);
    for (int l = 0; l < lanes; ++l)
    {
        for (int n = 0; n < 4; ++n)
        {
            r.s[n][l] = low.s[n][l];
            r.s[n][lanes + l] = high.s[n][l];
        }
        r.rest[l] = low.rest[l];
        r.rest[lanes + l] = high.rest[l];
        r.tail[l] = low.tail[l];
        r.tail[lanes + l] = high.tail[l];
    }
}

/** The wide ladder's memories back into the two groups' lanes. */
void storeWide (const wide::Running& r, LadderLanes& low, LadderLanes& high) noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        for (int n = 0; n < 4; ++n)
        {
            low.s[n][l] = r.s[n][l];
            high.s[n][l] = r.s[n][lanes + l];
        }
        low.rest[l] = r.rest[l];
        high.rest[l] = r.rest[lanes + l];
        low.tail[l] = r.tail[l];
        high.tail[l] = r.tail[lanes + l];
    }
}

/** The oversampled frames of one base-rate frame (from frame k on) through
    every group's ladders, the groups' chains interleaved. */
template <bool Biased, bool Second, int Groups, typename Group>
inline void stepGroups (Group* groups, LadderLanes::Running* first, LadderLanes::Running* second, int k) noexcept
{
    for (int end = k + oversampling; k < end; ++k)
        for (int g = 0; g < Groups; ++g)
        {
            auto& group = groups[g];
            const auto x = Lanes::fromRawArray (group.quadrupled[k]);
            const auto y1 = first[g].template step<Biased> (x);
            y1.copyToRawArray (group.slot1[k]);
            if constexpr (Second)
                second[g].template step<Biased> ((x & group.parallelMask) + (y1 & group.seriesMask)).copyToRawArray (group.slot2[k]);
        }
}
} // namespace
/*  One call: the groups' lanes, the ladders' registers and the frames at
    each rate, set up once; then, chunk by chunk, the input gathered and
    upsampled, the controls handed to the filters on the first frame and
    wherever they move after it, the ladders stepped, the slots mixed and
    downsampled; at the end the memories handed back to the banks. */
class Bank::LadderRun
{
public:
    LadderRun (Bank* const* banks, const Controls* const* controls, float* const* buffers,
               int numVoices, int numSamples) noexcept;

    void run() noexcept;

private:
    struct Group
    {
        Bank* const* banks = nullptr;
        const Controls* const* controls = nullptr;
        float* const* buffers = nullptr;
        int numVoices = 0;
        Filter* filters1[lanes] {};
        Filter* filters2[lanes] {};
        HalfBandLanes firstStage, secondStage;
        LadderLanes ladders1, ladders2;
        LaneMask parallelMask, seriesMask, secondMask, dryMask, firstMask;
        bool steady[lanes] {}, steadyThroughout[lanes] {};
        unsigned perFrame = 0; // lanes whose controls move within the chunk
        DriftPlan drift;
        bool firstOnly = false; // filter 1 alone, in series, in every voice
        alignas (16) float quadrupled[oversampling * chunkFrames][lanes];
        alignas (16) float slot1[oversampling * chunkFrames][lanes];
        alignas (16) float slot2[oversampling * chunkFrames][lanes];
        alignas (16) float balances[chunkFrames][lanes];
    };

    static constexpr int maxGroups = std::max (groupsSideBySide, wideGroupsSideBySide);
    using Running = LadderLanes::Running;
    using Stepper = void (*) (Group*, Running*, Running*, int) noexcept;
    enum class Move { toRegisters, toLanes };

    void setUpGroup (int g) noexcept;
    Stepper pickStepper() const noexcept;
    void setUpWideViews() noexcept;
    void setUpStages() noexcept;

    void gatherChunk (int offset, int frames) noexcept;
    void startChunk (int offset, int frames) noexcept;
    void followControls (int g, int i, size_t s) noexcept;
    void relane (int g, bool second, unsigned changed) noexcept;
    void finishChunk (int offset, int frames) noexcept;
    void mixGroup (int g, int frames) noexcept;
    void handBackMemories() noexcept;

    LadderLanes& laddersOf (int g, bool second) noexcept;
    void move (int g, bool second, Move direction) noexcept;
    void load (int g, bool second) noexcept { move (g, second, Move::toRegisters); }
    void store (int g, bool second) noexcept { move (g, second, Move::toLanes); }
    void step (int k) noexcept;

    Bank* const* const banks;
    const Controls* const* const controls;
    float* const* const buffers;
    const int numSamples;
    const bool wideLadders;
    const int numGroups;
    const int numVoices;
    const bool anySecond;
    bool aged = false;
    Group groups[maxGroups];

    Running running1[groupsSideBySide], running2[groupsSideBySide];
    Stepper stepAll = nullptr;

    // Where the processor runs AVX, two groups share each eight-lane ladder;
    // an odd group's partner is silent, fed zeros, its outputs dropped.
    int numPairs = 0;
    wide::Running wide1[maxGroups / 2], wide2[maxGroups / 2];
    wide::GroupView views[maxGroups];
    LadderLanes idle1, idle2;
    alignas (16) float idleOutput[oversampling * chunkFrames][lanes];

    // Per group: the base-rate frames, the frames at twice the rate, and
    // the mixed frames at four times it; the stages run every group at once.
    alignas (16) float base[maxGroups][chunkFrames][lanes];
    alignas (16) float doubled[maxGroups][2 * chunkFrames][lanes];
    alignas (16) float filtered[maxGroups][oversampling * chunkFrames][lanes];
    HalfBandLanes* firstStages[maxGroups] {};
    HalfBandLanes* secondStages[maxGroups] {};
    HalfBandLanes::ConstFrames baseIn[maxGroups] {}, doubledIn[maxGroups] {}, mixedIn[maxGroups] {};
    HalfBandLanes::Frames baseOut[maxGroups] {}, doubledOut[maxGroups] {}, quadrupledOut[maxGroups] {};

    DriftPlan* plans[maxGroups] {};
    unsigned steadyLanesOf[maxGroups] {};
};

Bank::LadderRun::LadderRun (Bank* const* bankList, const Controls* const* controlList, float* const* bufferList,
                            int voices, int samples) noexcept
    : banks (bankList),
      controls (controlList),
      buffers (bufferList),
      numSamples (samples),
      wideLadders (bankList[0]->wideLadders),
      numGroups (std::min ((voices + lanes - 1) / lanes, wideLadders ? wideGroupsSideBySide : groupsSideBySide)),
      numVoices (std::min (voices, numGroups * lanes)),
      anySecond (controlList[0]->type2 != typeOff)
{
    for (int v = 0; v < numVoices; ++v)
        aged = aged || controls[v]->age != 0.0f;
    for (int g = 0; g < numGroups; ++g)
        setUpGroup (g);
    stepAll = pickStepper();
    setUpWideViews();
    setUpStages();
}

void Bank::LadderRun::setUpGroup (int g) noexcept
{
    auto& group = groups[g];
    const auto first = g * lanes;
    group.banks = banks + first;
    group.controls = controls + first;
    group.buffers = buffers + first;
    group.numVoices = std::min (lanes, numVoices - first);
    group.firstStage.load (group.banks, group.numVoices, 0);
    group.secondStage.load (group.banks, group.numVoices, 1);
    bool parallelFlags[lanes] {}, seriesFlags[lanes] {}, secondFlags[lanes] {}, dryFlags[lanes] {}, firstFlags[lanes] {};
    for (int v = 0; v < lanes; ++v)
    {
        const auto present = v < group.numVoices;
        const auto parallel = present && group.controls[v]->parallel;
        const auto secondOn = present && anySecond;
        parallelFlags[v] = parallel;
        seriesFlags[v] = ! parallel;
        secondFlags[v] = secondOn;
        dryFlags[v] = ! secondOn && parallel;
        firstFlags[v] = ! secondOn && ! parallel;
        // A present voice's lane is gathered from its filter on the
        // first frame.
        if (! present)
        {
            group.ladders1.silence (v);
            group.ladders2.silence (v);
        }
        if (present)
        {
            group.filters1[v] = &group.banks[v]->filter1;
            group.filters2[v] = &group.banks[v]->filter2;
            group.steadyThroughout[v] = controlsSteady (*group.controls[v], 0, numSamples);
        }
    }
    group.parallelMask = laneMask (parallelFlags);
    group.seriesMask = laneMask (seriesFlags);
    group.secondMask = laneMask (secondFlags);
    group.dryMask = laneMask (dryFlags);
    group.firstMask = laneMask (firstFlags);
    group.firstOnly = true;
    for (int v = 0; v < group.numVoices; ++v)
        group.firstOnly = group.firstOnly && firstFlags[v];
    if (! anySecond && ! group.firstOnly)
        std::fill (&group.slot2[0][0], &group.slot2[0][0] + oversampling * chunkFrames * lanes, 0.0f);
}

Bank::LadderRun::Stepper Bank::LadderRun::pickStepper() const noexcept
{
    static constexpr Stepper steppers[2][2][groupsSideBySide + 1] = {
        { { nullptr, stepGroups<false, false, 1>, stepGroups<false, false, 2>, stepGroups<false, false, 3>, stepGroups<false, false, 4> },
          { nullptr, stepGroups<false, true, 1>, stepGroups<false, true, 2>, stepGroups<false, true, 3>, stepGroups<false, true, 4> } },
        { { nullptr, stepGroups<true, false, 1>, stepGroups<true, false, 2>, stepGroups<true, false, 3>, stepGroups<true, false, 4> },
          { nullptr, stepGroups<true, true, 1>, stepGroups<true, true, 2>, stepGroups<true, true, 3>, stepGroups<true, true, 4> } }
    };
    static_assert (groupsSideBySide == 4, "one stepper per group count");
    return wideLadders ? nullptr : steppers[aged ? 1 : 0][anySecond ? 1 : 0][numGroups];
}

void Bank::LadderRun::setUpWideViews() noexcept
{
    static_assert (wideGroupsSideBySide == 2 * wide::maxPairs, "one wide stepper per pair count");
    numPairs = (numGroups + 1) / 2;
    if (! wideLadders)
        return;
    for (int g = 0; g < 2 * numPairs; ++g)
    {
        auto& view = views[g];
        if (g == numGroups)
        {
            for (int l = 0; l < lanes; ++l)
            {
                idle1.silence (l);
                idle2.silence (l);
            }
            view.quadrupled = silentFrames;
            view.slot1 = view.slot2 = idleOutput;
            continue;
        }
        auto& group = groups[g];
        view.quadrupled = group.quadrupled;
        view.slot1 = group.slot1;
        view.slot2 = group.slot2;
        group.parallelMask.copyToRawArray (view.parallel);
        group.seriesMask.copyToRawArray (view.series);
    }
}

void Bank::LadderRun::setUpStages() noexcept
{
    for (int g = 0; g < numGroups; ++g)
    {
        firstStages[g] = &groups[g].firstStage;
        secondStages[g] = &groups[g].secondStage;
        baseIn[g] = base[g];
        baseOut[g] = base[g];
        doubledIn[g] = doubled[g];
        doubledOut[g] = doubled[g];
        quadrupledOut[g] = groups[g].quadrupled;
        // Filter 1 alone in series is the result whatever the balance: the
        // mix would only add zeros.
        mixedIn[g] = groups[g].firstOnly ? groups[g].slot1 : filtered[g];
    }
    for (int g = 0; g < numGroups; ++g)
        plans[g] = &groups[g].drift;
}

LadderLanes& Bank::LadderRun::laddersOf (int g, bool second) noexcept
{
    if (g >= numGroups)
        return second ? idle2 : idle1;
    return second ? groups[g].ladders2 : groups[g].ladders1;
}

// The running coefficients and memories of group g's slot (and, on the
// wide ladders, its partner's) from the lanes, and the memories back.
// The slot's arrays are picked as pointers: a conditional between two
// arrays, indexed, reads to GCC's bounds checker as an index into the
// wrong one.
void Bank::LadderRun::move (int g, bool second, Move direction) noexcept
{
    const auto toRegisters = direction == Move::toRegisters;
    if (wideLadders)
    {
        auto* pairs = second ? wide2 : wide1;
        auto& pair = pairs[g / 2];
        auto& low = laddersOf (g & ~1, second);
        auto& high = laddersOf (g | 1, second);
        toRegisters ? loadWide (pair, low, high) : storeWide (pair, low, high);
    }
    else
    {
        auto* slots = second ? running2 : running1;
        auto& slot = slots[g];
        toRegisters ? slot.load (laddersOf (g, second)) : slot.store (laddersOf (g, second));
    }
}

void Bank::LadderRun::step (int k) noexcept
{
    if (wideLadders)
        wide::step (aged, numPairs, wide1, anySecond ? wide2 : nullptr, views, k);
    else
        stepAll (groups, running1, running2, k);
}

void Bank::LadderRun::run() noexcept
{
    for (int offset = 0; offset < numSamples; offset += chunkFrames)
    {
        const auto frames = std::min (chunkFrames, numSamples - offset);
        gatherChunk (offset, frames);
        startChunk (offset, frames);
        for (int i = 1; i < frames; ++i)
        {
            const auto s = (size_t) (offset + i);
            for (int g = 0; g < numGroups; ++g)
                followControls (g, i, s);
            step (oversampling * i);
        }
        finishChunk (offset, frames);
    }
    handBackMemories();
}

/** The chunk's input and balances, which lanes hold still, and the input
    upsampled to four times the rate. */
void Bank::LadderRun::gatherChunk (int offset, int frames) noexcept
{
    for (int g = 0; g < numGroups; ++g)
    {
        auto& group = groups[g];
        for (int i = 0; i < frames; ++i)
            for (int l = 0; l < lanes; ++l)
                base[g][i][l] = l < group.numVoices ? group.buffers[l][offset + i] : 0.0f;
        if (! group.firstOnly)
            for (int i = 0; i < frames; ++i)
                for (int l = 0; l < lanes; ++l)
                    group.balances[i][l] = l < group.numVoices
                                             ? std::clamp (group.controls[l]->balance[(size_t) (offset + i)], 0.0f, 1.0f)
                                             : 0.0f;
        // Controls steady over the whole call are steady over every chunk.
        for (int v = 0; v < group.numVoices; ++v)
            group.steady[v] = group.steadyThroughout[v] || controlsSteady (*group.controls[v], offset, frames);
    }
    HalfBandLanes::upsampleGroups (firstStages, numGroups, baseIn, doubledOut, frames, wideLadders);
    HalfBandLanes::upsampleGroups (secondStages, numGroups, doubledIn, quadrupledOut, 2 * frames, wideLadders);
}

/** The first frame hands every voice's controls to its filters; after it a
    voice whose controls hold still over the chunk changes only when its
    drift factor is renewed, at frames the plan knows. */
void Bank::LadderRun::startChunk (int offset, int frames) noexcept
{
    for (int g = 0; g < numGroups; ++g)
    {
        auto& group = groups[g];
        group.perFrame = 0;
        unsigned steadyLanes = 0;
        for (int v = 0; v < group.numVoices; ++v)
        {
            auto& bank = *group.banks[v];
            const auto& c = *group.controls[v];
            bank.applyControls (c, (size_t) offset, false);
            if (group.steady[v] && c.drift == bank.lastDrift)
                steadyLanes |= 1u << v;
            else
                group.perFrame |= 1u << v;
        }
        // Every filter is a plain ladder here, so both slots run as
        // four-lane ladders; this gathers what changed.
        prepareLadderLanes (group.ladders1, group.filters1, group.numVoices);
        if (anySecond)
            prepareLadderLanes (group.ladders2, group.filters2, group.numVoices);
        steadyLanesOf[g] = steadyLanes;
    }
    planDrift (banks, controls, numVoices, steadyLanesOf, frames, plans);
    for (int g = 0; g < numGroups; g += wideLadders ? 2 : 1)
    {
        load (g, false);
        if (anySecond)
            load (g, true);
    }
    step (0);
}

/** Frame i (sample s) of group g: the lanes whose controls move or whose
    drift factor is renewed there take their new coefficients. */
void Bank::LadderRun::followControls (int g, int i, size_t s) noexcept
{
    auto& group = groups[g];
    const auto renewed = group.drift.renewed[i];
    const auto due = group.perFrame | renewed;
    if (due == 0)
        return;
    unsigned changed1 = 0, changed2 = 0;
    for (int v = 0; v < group.numVoices; ++v)
    {
        if (((due >> v) & 1u) == 0)
            continue;
        auto& bank = *group.banks[v];
        unsigned changed = 0;
        if (((renewed >> v) & 1u) != 0)
        {
            bank.driftFactor = group.drift.factor[i][v];
            changed = bank.setFilters (*group.controls[v], s);
        }
        else
        {
            changed = bank.applyControls (*group.controls[v], s, false);
        }
        changed1 |= (changed & 1u) << v;
        changed2 |= ((changed >> 1) & 1u) << v;
    }
    if (changed1 != 0)
        relane (g, false, changed1);
    if (changed2 != 0 && anySecond)
        relane (g, true, changed2);
}

/** The changed lanes' coefficients into slot (second or first) of group g. */
void Bank::LadderRun::relane (int g, bool second, unsigned changed) noexcept
{
    auto& group = groups[g];
    auto& ladders = second ? group.ladders2 : group.ladders1;
    auto* const* filters = second ? group.filters2 : group.filters1;
    store (g, second);
    for (int v = 0; v < group.numVoices; ++v)
        if (((changed >> v) & 1u) != 0)
            ladders.setLane (v, filters[v]->getLadderCoefficients(), filters[v]->getChangeCount());
    load (g, second);
}

/** The memories back into the lanes, the slots mixed, the mix downsampled
    and written back over the voices' buffers. */
void Bank::LadderRun::finishChunk (int offset, int frames) noexcept
{
    for (int g = 0; g < numGroups; g += wideLadders ? 2 : 1)
    {
        store (g, false);
        if (anySecond)
            store (g, true);
    }
    for (int g = 0; g < numGroups; ++g)
        if (! groups[g].firstOnly)
            mixGroup (g, frames);
    HalfBandLanes::downsampleGroups (secondStages, numGroups, mixedIn, doubledOut, 2 * frames, wideLadders);
    HalfBandLanes::downsampleGroups (firstStages, numGroups, doubledIn, baseOut, frames, wideLadders);
    for (int g = 0; g < numGroups; ++g)
        writeBack (base[g], groups[g].buffers, groups[g].numVoices, offset, frames);
}

void Bank::LadderRun::mixGroup (int g, int frames) noexcept
{
    auto& group = groups[g];
    for (int i = 0; i < frames; ++i)
    {
        const auto balance = Lanes::fromRawArray (group.balances[i]);
        for (int k = oversampling * i; k < oversampling * (i + 1); ++k)
        {
            const auto first = Lanes::fromRawArray (group.slot1[k]);
            const auto other = (Lanes::fromRawArray (group.slot2[k]) & group.secondMask)
                             + (Lanes::fromRawArray (group.quadrupled[k]) & group.dryMask) + (first & group.firstMask);
            (first + balance * (other - first)).copyToRawArray (filtered[g][k]);
        }
    }
}

void Bank::LadderRun::handBackMemories() noexcept
{
    for (int g = 0; g < numGroups; ++g)
    {
        auto& group = groups[g];
        for (int v = 0; v < group.numVoices; ++v)
        {
            group.ladders1.storeMemories (v, *group.filters1[v]);
            if (anySecond)
                group.ladders2.storeMemories (v, *group.filters2[v]);
        }
        group.firstStage.store (group.banks, group.numVoices);
        group.secondStage.store (group.banks, group.numVoices);
    }
}

void Bank::processLadderGroups (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                                int numVoices, int numSamples) noexcept
{
    LadderRun run (banks, controls, buffers, numVoices, numSamples);
    run.run();
}
} // namespace qv::filters

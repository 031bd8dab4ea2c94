#include "engine/filters/VoiceFilters.h"

#include <cstring>

#include "engine/dsp/Primitives.h"
#include "engine/filters/FilterShapers.h"
#include "engine/filters/LadderLanes.h"
#include "engine/filters/LadderWide.h"

namespace qv::filters
{
namespace
{
constexpr int driftPeriod = 512;
constexpr int factorPeriod = 16;

float nextRandom (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) (std::int32_t) state * (1.0 / 2147483648.0));
}

/** True when all n values equal the first (written so that it vectorises). */
bool isSteady (const float* values, int n) noexcept
{
    const auto first = values[0];
    int equal = 0;
    for (int i = 0; i < n; ++i)
        equal += values[i] == first ? 1 : 0;
    return equal == n;
}

/** True when every control but the balance holds still over samples
    offset to offset + n - 1. */
bool controlsSteady (const Controls& c, int offset, int n) noexcept
{
    if (offset + n <= c.steadySamples)
        return true;
    for (const auto* a : { &c.cutoff1, &c.cutoff2, &c.resonance1, &c.resonance2, &c.drive1, &c.drive2, &c.morph1, &c.morph2, &c.era })
        if (! isSteady (a->data() + offset, n))
            return false;
    return true;
}

/** The filtered frames, soft-clipped, back into the voices' buffers. */
void writeBack (float (*frames)[lanes], float* const* buffers, int numVoices, int offset, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        softClipLanes (Lanes::fromRawArray (frames[i])).copyToRawArray (frames[i]);
    for (int v = 0; v < numVoices; ++v)
        for (int i = 0; i < count; ++i)
            buffers[v][offset + i] = frames[i][v];
}

LaneMask laneMask (const bool (&flags)[lanes]) noexcept
{
    alignas (16) LaneMask::ElementType bits[lanes];
    for (int l = 0; l < lanes; ++l)
        bits[l] = flags[l] ? ~LaneMask::ElementType (0) : LaneMask::ElementType (0);
    return LaneMask::fromRawArray (bits);
}
} // namespace

void Controls::prepare (int maximumBlockSize)
{
    const auto size = (size_t) std::max (maximumBlockSize, 1);
    for (auto* array : { &cutoff1, &cutoff2, &resonance1, &resonance2, &drive1, &drive2, &morph1, &morph2, &balance, &era })
        array->assign (size, 0.0f);
}

//==============================================================================
void Bank::prepare (double sampleRate)
{
    HalfBand::designs(); // designed here, never on the audio thread
    filter1.prepare (oversampling * sampleRate);
    filter2.prepare (oversampling * sampleRate);
    driftCoefficient = (float) qv::dsp::onePoleStep (0.6, sampleRate);
    wideLadders = wide::available();
    reset();
}

void Bank::reset() noexcept
{
    filter1.reset();
    filter2.reset();
    stages = {};
}

void Bank::seedRandoms (std::uint32_t seed) noexcept
{
    driftState = seed != 0 ? seed : 0x9E3779B9u;
    driftOffset = nextRandom (driftState);
    resonanceOffset = nextRandom (driftState);
    driftTarget = nextRandom (driftState);
    smoothedDrift = 0.0f;
    driftCountdown = 0;
    factorCountdown = 0;
    lastDrift = -1.0f;
    driftFactor = 1.0f;
}

namespace
{
// The drift's smoothing and its factor, shared by the sample-by-sample and
// the chunk-at-a-time drift so that both give the same bits.
inline float smoothDrift (float smoothed, float target, float coefficient) noexcept
{
    return smoothed + (target - smoothed) * coefficient;
}

inline float driftFactorOf (float amount, float offset, float smoothed) noexcept
{
    return std::exp2 (amount * (50.0f * offset + 30.0f * smoothed) / 1200.0f);
}
} // namespace

inline bool Bank::advanceDrift (float amount) noexcept
{
    if (driftCountdown <= 0)
    {
        driftTarget = nextRandom (driftState);
        driftCountdown = driftPeriod;
    }
    --driftCountdown;
    smoothedDrift = smoothDrift (smoothedDrift, driftTarget, driftCoefficient);

    const auto renewed = factorCountdown <= 0 || amount != lastDrift;
    if (renewed)
    {
        driftFactor = driftFactorOf (amount, driftOffset, smoothedDrift);
        factorCountdown = factorPeriod;
        lastDrift = amount;
    }
    --factorCountdown;
    return renewed;
}

inline unsigned Bank::applyControls (const Controls& c, size_t s, bool onlyIfRenewed) noexcept
{
    // With steady controls the filters' inputs move only with the drift
    // factor: set() would find nothing new in between.
    if (! advanceDrift (c.drift) && onlyIfRenewed)
        return 0;
    return setFilters (c, s);
}

inline unsigned Bank::setFilters (const Controls& c, size_t s) noexcept
{
    const auto resonanceDrift = c.drift * 0.05f * resonanceOffset;
    unsigned changed = 0;
    if (c.type1 != typeOff || filter1.getType() != typeOff)
        if (filter1.set (c.type1, c.cutoff1[s] * driftFactor, std::clamp (c.resonance1[s] + resonanceDrift, 0.0f, 1.0f),
                         c.morph1[s], c.drive1[s], c.age, c.era[s]))
            changed |= 1u;
    if (c.type2 != typeOff || filter2.getType() != typeOff)
        if (filter2.set (c.type2, c.cutoff2[s] * driftFactor, std::clamp (c.resonance2[s] + resonanceDrift, 0.0f, 1.0f),
                         c.morph2[s], c.drive2[s], c.age, c.era[s]))
            changed |= 2u;
    return changed;
}

//==============================================================================
void Bank::processGroup (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                         int numVoices, int numSamples) noexcept
{
    numVoices = std::min (numVoices, lanes);
    if (numVoices <= 0 || numSamples <= 0)
        return;
    if (controls[0]->type1 == typeOff && controls[0]->type2 == typeOff)
        return;

    HalfBandLanes firstStage, secondStage;
    firstStage.load (banks, numVoices, 0);
    secondStage.load (banks, numVoices, 1);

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
    bool anySecond = false, allLadders = true, aged = false;
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& c = *controls[v];
        anySecond = anySecond || c.type2 != typeOff;
        allLadders = allLadders && c.type1 == typeLadder && (c.type2 == typeLadder || c.type2 == typeOff);
        aged = aged || c.age != 0.0f;
    }
    for (int v = 0; v < numVoices; ++v)
        allLadders = allLadders && (! anySecond || controls[v]->type2 == typeLadder);
    if (! anySecond)
        std::fill (&slot2[0][0], &slot2[0][0] + 4 * chunkFrames * lanes, 0.0f);
    bool slotDecided = false, plain1 = false, plain2 = false;

    for (int offset = 0; offset < numSamples; offset += chunkFrames)
    {
        const auto frames = std::min (chunkFrames, numSamples - offset);
        // Gathered a chunk at a time: the vector loads then never wait for
        // the lanes' separate stores.
        for (int i = 0; i < frames; ++i)
            for (int l = 0; l < lanes; ++l)
            {
                base[i][l] = l < numVoices ? buffers[l][offset + i] : 0.0f;
                balances[i][l] = l < numVoices ? std::clamp (controls[l]->balance[(size_t) (offset + i)], 0.0f, 1.0f) : 0.0f;
            }

        firstStage.upsample (base, doubled, frames);
        secondStage.upsample (doubled, quadrupled, 2 * frames);

        // Ladders without era (which alone can make a ladder need the
        // per-filter path) run the whole chunk at once after the controls
        // reached every frame; each frame's new coefficients are recorded.
        bool wholeChunk = allLadders;
        for (int v = 0; v < numVoices && wholeChunk; ++v)
            for (int i = 0; i < frames && wholeChunk; ++i)
                wholeChunk = controls[v]->era[(size_t) (offset + i)] <= 0.3f;
        bool steady[lanes] {};
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& c = *controls[v];
            steady[v] = controlsSteady (c, offset, frames);
        }
        std::fill (updates1.changedLanes, updates1.changedLanes + frames, 0u);
        std::fill (updates2.changedLanes, updates2.changedLanes + frames, 0u);

        for (int i = 0; i < frames; ++i)
        {
            const auto s = (size_t) (offset + i);
            const auto recording = wholeChunk && i > 0;
            bool changed1 = false, changed2 = false;
            for (int v = 0; v < numVoices; ++v)
            {
                auto& bank = *banks[v];
                const auto changed = bank.applyControls (*controls[v], s, steady[v] && i > 0);
                if ((changed & 1u) != 0)
                {
                    changed1 = true;
                    if (recording)
                        updates1.record (i, v, bank.filter1);
                }
                if ((changed & 2u) != 0)
                {
                    changed2 = true;
                    if (recording)
                        updates2.record (i, v, bank.filter2);
                }
            }
            if (recording)
                continue;

            // Whether a slot runs as four-lane ladders changes only with its
            // filters' settings.
            if (changed1 || ! slotDecided)
                plain1 = prepareLadderLanes (ladders1, filters1, numVoices);
            if (anySecond && (changed2 || ! slotDecided))
                plain2 = prepareLadderLanes (ladders2, filters2, numVoices);
            slotDecided = true;

            wholeChunk = wholeChunk && plain1 && (plain2 || ! anySecond);
            if (wholeChunk)
                continue;

            const auto* input = quadrupled + 4 * i;
            auto* out1 = slot1 + 4 * i;
            auto* out2 = slot2 + 4 * i;
            if (anySecond && plain1 && plain2)
            {
                LadderLanes::processPair (ladders1, ladders2, input, parallelMask, seriesMask, out1, out2);
            }
            else
            {
                processSlot (plain1, ladders1, filters1, numVoices, input, out1);
                if (anySecond)
                {
                    for (int k = 0; k < Bank::oversampling; ++k)
                        ((Lanes::fromRawArray (input[k]) & parallelMask) + (Lanes::fromRawArray (out1[k]) & seriesMask))
                            .copyToRawArray (slot2Input[k]);
                    processSlot (plain2, ladders2, filters2, numVoices, slot2Input, out2);
                }
            }
        }

        if (wholeChunk)
        {
            auto* second = anySecond ? &ladders2 : nullptr;
            runLadderChunk (aged, ladders1, updates1, second, updates2, quadrupled, frames, parallelMask, seriesMask, slot1, slot2);
        }

        for (int i = 0; i < frames; ++i)
        {
            const auto balance = Lanes::fromRawArray (balances[i]);
            for (int k = 4 * i; k < 4 * i + Bank::oversampling; ++k)
            {
                const auto first = Lanes::fromRawArray (slot1[k]);
                const auto other = (Lanes::fromRawArray (slot2[k]) & secondMask) + (Lanes::fromRawArray (quadrupled[k]) & dryMask)
                                 + (first & firstMask);
                (first + balance * (other - first)).copyToRawArray (filtered[k]);
            }
        }

        secondStage.downsample (filtered, doubled, 2 * frames);
        firstStage.downsample (doubled, base, frames);

        writeBack (base, buffers, numVoices, offset, frames);
    }

    for (int v = 0; v < numVoices; ++v)
    {
        if (ladders1.active)
            ladders1.storeMemories (v, *filters1[v]);
        if (ladders2.active)
            ladders2.storeMemories (v, *filters2[v]);
    }
    firstStage.store (banks, numVoices);
    secondStage.store (banks, numVoices);
}

//==============================================================================
void Bank::planDrift (Bank* const* banks, const Controls* const* controls, int numVoices, const unsigned* steadyLanes,
                      int frames, DriftPlan* const* plans) noexcept
{
    // advanceDrift for frames 1 to frames - 1, every group's lanes side by
    // side: the smoothing is one short chain per voice, and the chains of
    // all the groups overlap. A target is renewed at most once in a chunk
    // (every driftPeriod samples), a factor every factorPeriod samples at
    // fixed frames.
    static_assert (driftPeriod > chunkFrames, "one target per chunk at most");
    constexpr int maxGroups = std::max (groupsSideBySide, wideGroupsSideBySide);
    constexpr int maxVoices = lanes * maxGroups;
    numVoices = std::clamp (numVoices, 0, maxVoices);
    const auto numGroups = (numVoices + lanes - 1) / lanes;
    const auto steady = [&] (int v) { return ((steadyLanes[v / lanes] >> (v % lanes)) & 1u) != 0; };
    alignas (16) float smoothed[maxVoices] {}, coefficient[maxVoices] {}, renewTargetAt[maxVoices] {};
    alignas (16) LaneMask::ElementType before[maxVoices] {}, after[maxVoices] {};
    for (int v = 0; v < numGroups * lanes; ++v)
    {
        renewTargetAt[v] = (float) frames;
        if (v >= numVoices || ! steady (v))
            continue;
        auto& bank = *banks[v];
        smoothed[v] = bank.smoothedDrift;
        coefficient[v] = bank.driftCoefficient;
        auto target = bank.driftTarget;
        std::memcpy (&before[v], &target, sizeof (float));
        const auto at = 1 + std::max (bank.driftCountdown, 0);
        if (at < frames)
        {
            renewTargetAt[v] = (float) at;
            target = nextRandom (bank.driftState);
            bank.driftTarget = target;
            bank.driftCountdown = driftPeriod - (frames - at);
        }
        else
        {
            bank.driftCountdown -= frames - 1;
        }
        std::memcpy (&after[v], &target, sizeof (float));
    }

    // Each lane's target by its bits: before its renewal the old one, from
    // it on the new one.
    alignas (16) float smoothedAt[chunkFrames][maxVoices];
    const auto none = Lanes::expand (0.0f);
    for (int i = 1; i < frames; ++i)
    {
        const auto frame = Lanes::expand ((float) i);
        for (int g = 0; g < numGroups; ++g)
        {
            const auto first = g * lanes;
            const auto renewed = Lanes::greaterThanOrEqual (frame, Lanes::fromRawArray (renewTargetAt + first));
            const auto bits = (LaneMask::fromRawArray (after + first) & renewed)
                            | (LaneMask::fromRawArray (before + first) & ~renewed);
            const auto target = none | bits;
            const auto current = Lanes::fromRawArray (smoothed + first);
            (current + (target - current) * Lanes::fromRawArray (coefficient + first)).copyToRawArray (smoothed + first);
            std::memcpy (smoothedAt[i] + first, smoothed + first, sizeof (float) * (size_t) lanes);
        }
    }

    for (int g = 0; g < numGroups; ++g)
        std::fill (plans[g]->renewed, plans[g]->renewed + frames, 0u);
    for (int v = 0; v < numVoices; ++v)
    {
        if (! steady (v))
            continue;
        auto& bank = *banks[v];
        auto& plan = *plans[v / lanes];
        const auto lane = v % lanes;
        const auto amount = controls[v]->drift;
        int i = 1 + std::max (bank.factorCountdown, 0);
        if (i >= frames)
            bank.factorCountdown -= frames - 1;
        for (; i < frames; i += factorPeriod)
        {
            plan.renewed[i] |= 1u << lane;
            plan.factor[i][lane] = driftFactorOf (amount, bank.driftOffset, smoothedAt[i][v]);
            bank.factorCountdown = factorPeriod - (frames - i);
        }
        if (frames > 1)
            bank.smoothedDrift = smoothed[v];
    }
}

//==============================================================================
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

/** True when every filter of every voice is a ladder (or filter 2 is off)
    and era stays clear of the stages that make a ladder lossy (decimation,
    quantisation, fold) for the whole call: the four-lane ladders then run
    every frame. */
bool laddersThroughout (const Controls* const* controls, int numVoices, int numSamples) noexcept
{
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& c = *controls[v];
        if (c.type1 != typeLadder || (c.type2 != typeLadder && c.type2 != typeOff) || c.type2 != controls[0]->type2)
            return false;
        int lossy = 0;
        if (numSamples <= c.steadySamples)
            lossy = c.era[0] <= 0.3f ? 0 : 1;
        else
            for (int s = 0; s < numSamples; ++s)
                lossy += c.era[(size_t) s] <= 0.3f ? 0 : 1;
        if (lossy != 0)
            return false;
    }
    return true;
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

void Bank::processVoices (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                          int numVoices, int numSamples) noexcept
{
    if (numVoices <= 0 || numSamples <= 0)
        return;
    if (controls[0]->type1 == typeOff && controls[0]->type2 == typeOff)
        return;

    const auto sideBySide = numVoices > lanes && laddersThroughout (controls, numVoices, numSamples);
    const auto step = ! sideBySide ? lanes : banks[0]->wideLadders ? lanes * wideGroupsSideBySide : lanes * groupsSideBySide;
    for (int first = 0; first < numVoices; first += step)
    {
        const auto count = std::min (step, numVoices - first);
        if (count > lanes)
            processLadderGroups (banks + first, controls + first, buffers + first, count, numSamples);
        else
            processGroup (banks + first, controls + first, buffers + first, count, numSamples);
    }
}

void Bank::processLadderGroups (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                                int numVoices, int numSamples) noexcept
{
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

    constexpr int maxGroups = std::max (groupsSideBySide, wideGroupsSideBySide);
    const auto wideLadders = banks[0]->wideLadders;
    const auto numGroups = std::min ((numVoices + lanes - 1) / lanes, wideLadders ? wideGroupsSideBySide : groupsSideBySide);
    numVoices = std::min (numVoices, numGroups * lanes);
    Group groups[maxGroups];
    const auto anySecond = controls[0]->type2 != typeOff;
    bool aged = false;
    for (int v = 0; v < numVoices; ++v)
        aged = aged || controls[v]->age != 0.0f;

    for (int g = 0; g < numGroups; ++g)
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

    using Running = LadderLanes::Running;
    Running running1[groupsSideBySide], running2[groupsSideBySide];
    using Stepper = void (*) (Group*, Running*, Running*, int) noexcept;
    static constexpr Stepper steppers[2][2][groupsSideBySide + 1] = {
        { { nullptr, stepGroups<false, false, 1>, stepGroups<false, false, 2>, stepGroups<false, false, 3>, stepGroups<false, false, 4> },
          { nullptr, stepGroups<false, true, 1>, stepGroups<false, true, 2>, stepGroups<false, true, 3>, stepGroups<false, true, 4> } },
        { { nullptr, stepGroups<true, false, 1>, stepGroups<true, false, 2>, stepGroups<true, false, 3>, stepGroups<true, false, 4> },
          { nullptr, stepGroups<true, true, 1>, stepGroups<true, true, 2>, stepGroups<true, true, 3>, stepGroups<true, true, 4> } }
    };
    static_assert (groupsSideBySide == 4, "one stepper per group count");
    const auto stepAll = wideLadders ? nullptr : steppers[aged ? 1 : 0][anySecond ? 1 : 0][numGroups];

    // Where the processor runs AVX, two groups share each eight-lane ladder;
    // an odd group's partner is silent, fed zeros, its outputs dropped.
    static_assert (wideGroupsSideBySide == 2 * wide::maxPairs, "one wide stepper per pair count");
    const auto numPairs = (numGroups + 1) / 2;
    wide::Running wide1[maxGroups / 2], wide2[maxGroups / 2];
    wide::GroupView views[maxGroups];
    LadderLanes idle1, idle2;
    alignas (16) float idleOutput[oversampling * chunkFrames][lanes];
    if (wideLadders)
    {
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
    const auto laddersOf = [&] (int g, bool second) -> LadderLanes&
    {
        if (g >= numGroups)
            return second ? idle2 : idle1;
        return second ? groups[g].ladders2 : groups[g].ladders1;
    };
    // The running coefficients and memories of group g's slot (and, on the
    // wide ladders, its partner's) from the lanes, and the memories back.
    // The slot's arrays are picked as pointers: a conditional between two
    // arrays, indexed, reads to GCC's bounds checker as an index into the
    // wrong one.
    enum class Move { toRegisters, toLanes };
    const auto move = [&] (int g, bool second, Move direction)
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
    };
    const auto load = [&] (int g, bool second) { move (g, second, Move::toRegisters); };
    const auto store = [&] (int g, bool second) { move (g, second, Move::toLanes); };
    const auto step = [&] (int k)
    {
        if (wideLadders)
            wide::step (aged, numPairs, wide1, anySecond ? wide2 : nullptr, views, k);
        else
            stepAll (groups, running1, running2, k);
    };

    // Per group: the base-rate frames, the frames at twice the rate, and
    // the mixed frames at four times it; the stages run every group at once.
    alignas (16) float base[maxGroups][chunkFrames][lanes];
    alignas (16) float doubled[maxGroups][2 * chunkFrames][lanes];
    alignas (16) float filtered[maxGroups][oversampling * chunkFrames][lanes];
    HalfBandLanes* firstStages[maxGroups] {};
    HalfBandLanes* secondStages[maxGroups] {};
    HalfBandLanes::ConstFrames baseIn[maxGroups] {}, doubledIn[maxGroups] {}, mixedIn[maxGroups] {};
    HalfBandLanes::Frames baseOut[maxGroups] {}, doubledOut[maxGroups] {}, quadrupledOut[maxGroups] {};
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

    DriftPlan* plans[maxGroups] {};
    unsigned steadyLanesOf[maxGroups] {};
    for (int g = 0; g < numGroups; ++g)
        plans[g] = &groups[g].drift;

    for (int offset = 0; offset < numSamples; offset += chunkFrames)
    {
        const auto frames = std::min (chunkFrames, numSamples - offset);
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

        // The first frame hands every voice's controls to its filters; after
        // it a voice whose controls hold still over the chunk changes only
        // when its drift factor is renewed, at frames the plan knows.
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

        for (int i = 1; i < frames; ++i)
        {
            const auto s = (size_t) (offset + i);
            for (int g = 0; g < numGroups; ++g)
            {
                auto& group = groups[g];
                const auto renewed = group.drift.renewed[i];
                const auto due = group.perFrame | renewed;
                if (due == 0)
                    continue;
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
                {
                    store (g, false);
                    for (int v = 0; v < group.numVoices; ++v)
                        if (((changed1 >> v) & 1u) != 0)
                            group.ladders1.setLane (v, group.filters1[v]->getLadderCoefficients(), group.filters1[v]->getChangeCount());
                    load (g, false);
                }
                if (changed2 != 0 && anySecond)
                {
                    store (g, true);
                    for (int v = 0; v < group.numVoices; ++v)
                        if (((changed2 >> v) & 1u) != 0)
                            group.ladders2.setLane (v, group.filters2[v]->getLadderCoefficients(), group.filters2[v]->getChangeCount());
                    load (g, true);
                }
            }
            step (oversampling * i);
        }

        for (int g = 0; g < numGroups; g += wideLadders ? 2 : 1)
        {
            store (g, false);
            if (anySecond)
                store (g, true);
        }
        for (int g = 0; g < numGroups; ++g)
        {
            auto& group = groups[g];
            if (group.firstOnly)
                continue;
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
        HalfBandLanes::downsampleGroups (secondStages, numGroups, mixedIn, doubledOut, 2 * frames, wideLadders);
        HalfBandLanes::downsampleGroups (firstStages, numGroups, doubledIn, baseOut, frames, wideLadders);
        for (int g = 0; g < numGroups; ++g)
            writeBack (base[g], groups[g].buffers, groups[g].numVoices, offset, frames);
    }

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
} // namespace qv::filters

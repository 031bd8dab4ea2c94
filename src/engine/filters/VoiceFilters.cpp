/*
 * Sets up a bank (both filters at the oversampled rate, the drift coefficient, whether the
 * eight-lane ladders can be used) and seeds its drift randoms, then filters voices in place in
 * groups of four. processVoices picks the path: when every filter is a ladder clear of era's lossy
 * settings for the whole call, several groups go to processLadderGroups together; otherwise each
 * group of up to four goes through processGroup. processGroup works one chunk at a time: it
 * gathers the voices into lanes, upsamples twice, applies each frame's controls, runs the filters,
 * mixes by balance, downsamples twice and writes back. Ladder and half-band memories are copied
 * out of the banks at the start and back at the end.
 */
#include "engine/filters/VoiceFilters.h"

#include "dsp/Primitives.h"
#include "engine/filters/BankControls.h"
#include "engine/filters/LadderLanes.h"
#include "engine/filters/LadderWide.h"

/*  The bank's set-up, the choice between its two paths, and the general
    path: a group of up to four voices, any filter types. The other path,
    the ladders of several groups side by side, is in LadderGroups.cpp; the
    drift plan for it in DriftPlan.cpp. */

namespace qv::filters
{
using namespace bankparts;

void Controls::prepare (int maximumBlockSize)
{
    // The size is at least one, so era[0] can always be read, even when the block size is zero.
    const auto size = (size_t) std::max (maximumBlockSize, 1);
    for (auto* array : { &cutoff1, &cutoff2, &resonance1, &resonance2, &drive1, &drive2, &morph1, &morph2, &balance, &era })
        array->assign (size, 0.0f);
}

//==============================================================================
void Bank::prepare (double sampleRate)
{
    // Both filters run at oversampling times the voice rate; the drift coefficient uses the voice
    // rate, because applyControls advances the drift once per voice sample.
    HalfBand::designs(); // designed here, never on the audio thread
    filter1.prepare (oversampling * sampleRate);
    filter2.prepare (oversampling * sampleRate);
    driftCoefficient = (float) qv::dsp::onePoleStep (0.6, sampleRate);
    wideLadders = wide::available();
    reset();
}

void Bank::reset() noexcept
{
    // Clearing stages zeroes both half-band stages' up and down memories and their delayed odd
    // samples.
    filter1.reset();
    filter2.reset();
    stages = {};
}

void Bank::seedRandoms (std::uint32_t seed) noexcept
{
    // A zero seed is swapped for a fixed constant; the three draws then follow the generator's
    // order, so the same seed always gives the same offsets and target.
    driftState = seed != 0 ? seed : 0x9E3779B9u;
    driftOffset = nextRandom (driftState);
    resonanceOffset = nextRandom (driftState);
    driftTarget = nextRandom (driftState);
    // The drift restarts from zero, with both countdowns cleared.
    smoothedDrift = 0.0f;
    driftCountdown = 0;
    factorCountdown = 0;
    lastDrift = -1.0f;
    driftFactor = 1.0f;
}

//==============================================================================
namespace
{
/** True when every filter of every voice is a ladder (or filter 2 is off)
    and era stays clear of the stages that make a ladder lossy (decimation,
    quantisation, fold) for the whole call: the four-lane ladders then run
    every frame. */
bool laddersThroughout (const Controls* const* controls, int numVoices, int numSamples) noexcept
{
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& c = *controls[v];
        // Every voice must also share voice 0's filter-2 type, so the groups run identical ladder
        // layouts.
        if (c.type1 != typeLadder || (c.type2 != typeLadder && c.type2 != typeOff) || c.type2 != controls[0]->type2)
            return false;
        int lossy = 0;
        // When the whole call lies inside the steady span, only era[0] is checked; otherwise any
        // frame with era above 0.3 (the same threshold processGroup uses) rules the call out.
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

} // namespace

void Bank::processVoices (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                          int numVoices, int numSamples) noexcept
{
    if (numVoices <= 0 || numSamples <= 0)
        return;
    // Only voice 0's types are checked here: if both of its filters are off, the buffers pass
    // through untouched.
    if (controls[0]->type1 == typeOff && controls[0]->type2 == typeOff)
        return;

    // Side by side needs more than one group. With four lanes, step is 4, or 16 on the four-lane
    // ladders, or 24 on the eight-lane ones.
    const auto sideBySide = numVoices > lanes && laddersThroughout (controls, numVoices, numSamples);
    const auto step = ! sideBySide ? lanes : banks[0]->wideLadders ? lanes * wideGroupsSideBySide : lanes * groupsSideBySide;
    for (int first = 0; first < numVoices; first += step)
    {
        // Example: 20 voices on four-lane ladders give first = 0 with count 16, which goes to
        // processLadderGroups, then first = 16 with count 4, which goes to processGroup.
        const auto count = std::min (step, numVoices - first);
        if (count > lanes)
            processLadderGroups (banks + first, controls + first, buffers + first, count, numSamples);
        else
            processGroup (banks + first, controls + first, buffers + first, count, numSamples);
    }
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

    // The two stages load design indices 0 and 1 from each bank. Any lane past numVoices gets zero
    // memories.
    HalfBandLanes firstStage, secondStage;
    firstStage.load (banks, numVoices, 0);
    secondStage.load (banks, numVoices, 1);

    LadderLanes ladders1, ladders2;
    for (int l = 0; l < lanes; ++l)
    {
        ladders1.silence (l);
        ladders2.silence (l);
    }

    // Lanes past numVoices keep null filter pointers.
    Filter* filters1[lanes] {};
    Filter* filters2[lanes] {};
    for (int v = 0; v < numVoices; ++v)
    {
        filters1[v] = &banks[v]->filter1;
        filters2[v] = &banks[v]->filter2;
    }

    // Every buffer is laid out [frame][lane]. quadrupled, filtered and the slots hold four
    // oversampled frames per input frame, so frame i starts at row 4 i.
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
        // A parallel lane feeds filter 2 the dry input; a series lane feeds it filter 1's output.
        // When filter 2 is off, balance fades toward the dry input (parallel) or toward filter 1
        // itself (series, so balance then changes nothing).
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
    // The second slot's processing is skipped when no voice has a filter 2, so slot2 is zeroed
    // once here before the balance reads it.
    if (! anySecond)
        std::fill (&slot2[0][0], &slot2[0][0] + 4 * chunkFrames * lanes, 0.0f);
    bool slotDecided = false, plain1 = false, plain2 = false;

    for (int offset = 0; offset < numSamples; offset += chunkFrames)
    {
        // The last chunk may be short: 70 samples give chunks of 32, 32 and 6 frames.
        const auto frames = std::min (chunkFrames, numSamples - offset);
        // Gathered a chunk at a time: the vector loads then never wait for
        // the lanes' separate stores.
        for (int i = 0; i < frames; ++i)
            for (int l = 0; l < lanes; ++l)
            {
                base[i][l] = l < numVoices ? buffers[l][offset + i] : 0.0f;
                balances[i][l] = l < numVoices ? std::clamp (controls[l]->balance[(size_t) (offset + i)], 0.0f, 1.0f) : 0.0f;
            }

        // Frames are doubled and then doubled again, so each input frame becomes four oversampled
        // ones.
        firstStage.upsample (base, doubled, frames);
        secondStage.upsample (doubled, quadrupled, 2 * frames);

        // Ladders without era (which alone can make a ladder need the
        // per-filter path) run the whole chunk at once after the controls
        // reached every frame; each frame's new coefficients are recorded.
        bool wholeChunk = allLadders;
        // The whole-chunk run is possible only if every voice keeps era at or below 0.3 on every
        // frame of this chunk.
        for (int v = 0; v < numVoices && wholeChunk; ++v)
            for (int i = 0; i < frames && wholeChunk; ++i)
                wholeChunk = controls[v]->era[(size_t) (offset + i)] <= 0.3f;
        bool steady[lanes] {};
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& c = *controls[v];
            // For a steady voice, applyControls may skip the filters after frame 0 unless the
            // drift was renewed.
            steady[v] = controlsSteady (c, offset, frames);
        }
        std::fill (updates1.changedLanes, updates1.changedLanes + frames, 0u);
        std::fill (updates2.changedLanes, updates2.changedLanes + frames, 0u);

        for (int i = 0; i < frames; ++i)
        {
            const auto s = (size_t) (offset + i);
            // Frame 0 always goes through the slot decision below. Later frames of a whole-chunk
            // run only record which lanes changed and take on their new coefficients.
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

            // If frame 0 finds a slot that is not a plain ladder, wholeChunk drops, nothing is
            // recorded, and every frame of the chunk takes the per-frame path.
            wholeChunk = wholeChunk && plain1 && (plain2 || ! anySecond);
            if (wholeChunk)
                continue;

            const auto* input = quadrupled + 4 * i;
            auto* out1 = slot1 + 4 * i;
            auto* out2 = slot2 + 4 * i;
            // When both slots are four-lane ladders, one call runs filter 1 and then filter 2 on
            // its masked mix of dry input and filter-1 output.
            if (anySecond && plain1 && plain2)
            {
                LadderLanes::processPair (ladders1, ladders2, input, parallelMask, seriesMask, out1, out2);
            }
            else
            {
                processSlot (plain1, ladders1, filters1, numVoices, input, out1);
                if (anySecond)
                {
                    // Per oversampled sample, filter 2's input is the dry signal on parallel lanes
                    // plus filter 1's output on series lanes.
                    for (int k = 0; k < Bank::oversampling; ++k)
                        ((Lanes::fromRawArray (input[k]) & parallelMask) + (Lanes::fromRawArray (out1[k]) & seriesMask))
                            .copyToRawArray (slot2Input[k]);
                    processSlot (plain2, ladders2, filters2, numVoices, slot2Input, out2);
                }
            }
        }

        if (wholeChunk)
        {
            // A null second slot tells runLadderChunk to run filter 1 only. The recorded updates
            // let it apply each frame's coefficients as it reaches that frame.
            auto* second = anySecond ? &ladders2 : nullptr;
            runLadderChunk (aged, ladders1, updates1, second, updates2, quadrupled, frames, parallelMask, seriesMask, slot1, slot2);
        }

        for (int i = 0; i < frames; ++i)
        {
            // Each voice frame's balance applies to all four of its oversampled samples. For
            // example, balance 0.25 gives first + 0.25 × (other − first).
            const auto balance = Lanes::fromRawArray (balances[i]);
            for (int k = 4 * i; k < 4 * i + Bank::oversampling; ++k)
            {
                const auto first = Lanes::fromRawArray (slot1[k]);
                const auto other = (Lanes::fromRawArray (slot2[k]) & secondMask) + (Lanes::fromRawArray (quadrupled[k]) & dryMask)
                                 + (first & firstMask);
                (first + balance * (other - first)).copyToRawArray (filtered[k]);
            }
        }

        // Downsampling runs in the reverse order of upsampling, so each stage uses the memories it
        // used going up.
        secondStage.downsample (filtered, doubled, 2 * frames);
        firstStage.downsample (doubled, base, frames);

        writeBack (base, buffers, numVoices, offset, frames);
    }

    for (int v = 0; v < numVoices; ++v)
    {
        // The four-lane ladders ran on their own copies of the memories, so those are handed back
        // to each filter. The next call, on either path, then continues from them.
        if (ladders1.active)
            ladders1.storeMemories (v, *filters1[v]);
        if (ladders2.active)
            ladders2.storeMemories (v, *filters2[v]);
    }
    firstStage.store (banks, numVoices);
    secondStage.store (banks, numVoices);
}
} // namespace qv::filters

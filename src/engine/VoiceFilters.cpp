#include "engine/VoiceFilters.h"

#include "engine/FilterShapers.h"

namespace qv::filters
{
namespace
{
constexpr int lanes = Bank::lanes;
using Lanes = juce::dsp::SIMDRegister<float>;
using LaneMask = Lanes::vMaskType;
static_assert (Lanes::SIMDNumElements == (size_t) lanes, "one voice per SIMD lane");
constexpr int chunkFrames = 32; // base-rate frames per pass through the stages
constexpr int driftPeriod = 512;
constexpr int factorPeriod = 16;

float nextRandom (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) (std::int32_t) state * (1.0 / 2147483648.0));
}

/** One filter slot (filter 1 or filter 2) of four voices as four-lane
    ladders: coefficients and memories gathered from the filters, the same
    arithmetic as Filter::processLadder on every lane at once. */
struct LadderLanes
{
    alignas (16) float g[lanes], g2[lanes], g3[lanes], estimateGain[lanes], stateGain[lanes], feedback[lanes];
    alignas (16) float w1[lanes], w2[lanes], w4[lanes];
    alignas (16) float driveGain[lanes], driveOffset[lanes], stageGain[lanes], stageOffset[lanes];
    alignas (16) float s0[lanes], s1[lanes], s2[lanes], s3[lanes];
    int changeCounts[lanes];
    bool active = false;

    void silence (int lane) noexcept
    {
        g[lane] = g2[lane] = g3[lane] = estimateGain[lane] = stateGain[lane] = feedback[lane] = 0.0f;
        w1[lane] = w2[lane] = w4[lane] = driveOffset[lane] = stageGain[lane] = stageOffset[lane] = 0.0f;
        driveGain[lane] = 1.0f;
        s0[lane] = s1[lane] = s2[lane] = s3[lane] = 0.0f;
        changeCounts[lane] = -1;
    }

    void gatherCoefficients (int lane, const Filter& filter) noexcept
    {
        const auto& c = filter.getLadderCoefficients();
        g[lane] = c.g;
        g2[lane] = c.g2;
        g3[lane] = c.g3;
        estimateGain[lane] = c.estimateGain;
        stateGain[lane] = c.stateGain;
        feedback[lane] = c.feedback;
        w1[lane] = c.w1;
        w2[lane] = c.w2;
        w4[lane] = c.w4;
        driveGain[lane] = c.driveGain;
        driveOffset[lane] = c.driveOffset;
        stageGain[lane] = c.stageGain;
        stageOffset[lane] = c.stageOffset;
        changeCounts[lane] = filter.getChangeCount();
    }

    void gatherMemories (int lane, Filter& filter) noexcept
    {
        const auto& s = filter.ladderMemories();
        s0[lane] = s[0];
        s1[lane] = s[1];
        s2[lane] = s[2];
        s3[lane] = s[3];
    }

    void storeMemories (int lane, Filter& filter) const noexcept
    {
        auto& s = filter.ladderMemories();
        s[0] = s0[lane];
        s[1] = s1[lane];
        s[2] = s2[lane];
        s[3] = s3[lane];
    }

    static inline Lanes shapeLanes (Lanes w) noexcept
    {
        return w - (Lanes::expand (4.0f / 27.0f) * w) * (w * w);
    }

    static inline Lanes clampLanes (Lanes v) noexcept
    {
        return Lanes::min (Lanes::max (v, Lanes::expand (-1.5f)), Lanes::expand (1.5f));
    }

    /** The lanes' coefficients and memories held in registers for a run of
        oversampled frames. */
    struct Running
    {
        explicit Running (const LadderLanes& l) noexcept
            : G (Lanes::fromRawArray (l.g)), G2 (Lanes::fromRawArray (l.g2)), G3 (Lanes::fromRawArray (l.g3)),
              EG (Lanes::fromRawArray (l.estimateGain)), SG (Lanes::fromRawArray (l.stateGain)), FB (Lanes::fromRawArray (l.feedback)),
              W1 (Lanes::fromRawArray (l.w1)), W2 (Lanes::fromRawArray (l.w2)), W4 (Lanes::fromRawArray (l.w4)),
              DG (Lanes::fromRawArray (l.driveGain)), DO (Lanes::fromRawArray (l.driveOffset)),
              TG (Lanes::fromRawArray (l.stageGain)), TO (Lanes::fromRawArray (l.stageOffset)),
              S0 (Lanes::fromRawArray (l.s0)), S1 (Lanes::fromRawArray (l.s1)), S2 (Lanes::fromRawArray (l.s2)),
              S3 (Lanes::fromRawArray (l.s3))
        {
        }

        void store (LadderLanes& l) const noexcept
        {
            S0.copyToRawArray (l.s0);
            S1.copyToRawArray (l.s1);
            S2.copyToRawArray (l.s2);
            S3.copyToRawArray (l.s3);
        }

        /** A driven stage, as in Filter::processLadder. */
        Lanes stage (Lanes u, Lanes& s) const noexcept
        {
            const auto shaped = shapeLanes (clampLanes (DG * u + DO));
            const auto v = TG * shaped - (TO + G * s);
            const auto y = s + v;
            s = y + v;
            return y;
        }

        /** One frame, with the same arithmetic as Filter::processLadder; the
            soft clip follows in clipFrame. */
        Lanes step (Lanes X) noexcept
        {
            const auto estimate = EG * X + SG * (((S3 + G * S2) + G2 * S1) + G3 * S0);
            const auto u = X - FB * shapeLanes (clampLanes (estimate));
            const auto y1 = stage (u, S0);
            const auto y2 = stage (y1, S1);
            const auto y3 = stage (y2, S2);
            const auto y4 = stage (y3, S3);
            return (W1 * y1 + W2 * y2) + W4 * y4;
        }

        const Lanes G, G2, G3, EG, SG, FB, W1, W2, W4, DG, DO, TG, TO;
        Lanes S0, S1, S2, S3;
    };

    /** Stores a frame, bending the (rare) samples beyond magnitude 1 as the
        scalar filter does. */
    static void clipFrame (Lanes y, float* out) noexcept
    {
        y.copyToRawArray (out);
        if (Lanes::greaterThan (Lanes::abs (y), Lanes::expand (1.0f)).sum() != 0)
            for (int l = 0; l < lanes; ++l)
                out[l] = softClipAboveOne (out[l]);
    }

    /** Four oversampled frames through the four lanes. */
    void process (const float (*x)[lanes], float (*out)[lanes]) noexcept
    {
        Running r (*this);
        for (int k = 0; k < Bank::oversampling; ++k)
            clipFrame (r.step (Lanes::fromRawArray (x[k])), out[k]);
        r.store (*this);
    }

    /** Both slots at once: the second slot's frame k runs while the first
        slot's frame k + 1 does, two independent chains for the pipeline. */
    static void processPair (LadderLanes& first, LadderLanes& second, const float (*x)[lanes],
                             LaneMask parallelMask, LaneMask seriesMask,
                             float (*out1)[lanes], float (*out2)[lanes]) noexcept
    {
        Running a (first), b (second);
        for (int k = 0; k < Bank::oversampling; ++k)
        {
            const auto X = Lanes::fromRawArray (x[k]);
            clipFrame (a.step (X), out1[k]);
            const auto in2 = (X & parallelMask) + (Lanes::fromRawArray (out1[k]) & seriesMask);
            clipFrame (b.step (in2), out2[k]);
        }
        a.store (first);
        b.store (second);
    }
};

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
        for (int v = 0; v < numVoices; ++v)
        {
            ladders.gatherMemories (v, *filters[v]);
            ladders.changeCounts[v] = -1;
        }
        ladders.active = true;
    }
    for (int v = 0; v < numVoices; ++v)
        if (ladders.changeCounts[v] != filters[v]->getChangeCount())
            ladders.gatherCoefficients (v, *filters[v]);
    return true;
}

/** Runs one filter slot of a group for one base-rate frame: four-lane
    ladders when every voice's filter in the slot allows it, else each
    filter in turn. */
void processSlot (LadderLanes& ladders, Filter* const* filters, int numVoices,
                  const float (*input)[lanes], float (*output)[lanes]) noexcept
{
    if (prepareLadderLanes (ladders, filters, numVoices))
    {
        ladders.process (input, output);
        return;
    }

    for (int k = 0; k < Bank::oversampling; ++k)
    {
        for (int v = 0; v < numVoices; ++v)
            output[k][v] = filters[v]->process (input[k][v]);
        for (int v = numVoices; v < lanes; ++v)
            output[k][v] = 0.0f;
    }
}

inline Lanes allpassCascade (Lanes x, const float* coefficients, int count, float (*memory)[lanes]) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const auto c = Lanes::expand (coefficients[n]);
        const auto state = Lanes::fromRawArray (memory[n]);
        const auto y = c * x + state;
        (x - c * y).copyToRawArray (memory[n]);
        x = y;
    }
    return x;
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
void Bank::HalfBandLanes::load (Bank* const* banks, int numBanks, int designIndex) noexcept
{
    const auto& design = HalfBand::designs()[(size_t) designIndex];
    coefficients = design.coefficients;
    count = design.count;
    evenCount = design.evenCount;
    stage = designIndex;
    for (int l = 0; l < lanes; ++l)
    {
        const auto* memory = l < numBanks ? &banks[l]->stages[(size_t) designIndex] : nullptr;
        for (int n = 0; n < HalfBand::maxCoefficients; ++n)
        {
            up[n][l] = memory != nullptr ? memory->up[(size_t) n] : 0.0f;
            down[n][l] = memory != nullptr ? memory->down[(size_t) n] : 0.0f;
        }
        delayedOdd[l] = memory != nullptr ? memory->delayedOdd : 0.0f;
    }
}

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

void Bank::HalfBandLanes::upsample (const float (*input)[lanes], float (*output)[lanes], int inputFrames) noexcept
{
    const auto oddCount = count - evenCount;
    for (int i = 0; i < inputFrames; ++i)
    {
        const auto x = Lanes::fromRawArray (input[i]);
        allpassCascade (x, coefficients.data(), evenCount, up).copyToRawArray (output[2 * i]);
        allpassCascade (x, coefficients.data() + evenCount, oddCount, up + evenCount).copyToRawArray (output[2 * i + 1]);
    }
}

void Bank::HalfBandLanes::downsample (const float (*input)[lanes], float (*output)[lanes], int outputFrames) noexcept
{
    const auto oddCount = count - evenCount;
    auto delayed = Lanes::fromRawArray (delayedOdd);
    const auto half = Lanes::expand (0.5f);
    for (int i = 0; i < outputFrames; ++i)
    {
        const auto even = allpassCascade (Lanes::fromRawArray (input[2 * i]), coefficients.data(), evenCount, down);
        ((even + delayed) * half).copyToRawArray (output[i]);
        delayed = allpassCascade (Lanes::fromRawArray (input[2 * i + 1]), coefficients.data() + evenCount, oddCount, down + evenCount);
    }
    delayed.copyToRawArray (delayedOdd);
}

//==============================================================================
void Bank::prepare (double sampleRate)
{
    HalfBand::designs(); // designed here, never on the audio thread
    filter1.prepare (oversampling * sampleRate);
    filter2.prepare (oversampling * sampleRate);
    driftCoefficient = (float) (1.0 - std::exp (-1.0 / (0.6 * sampleRate)));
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

void Bank::advanceDrift (float amount) noexcept
{
    if (driftCountdown <= 0)
    {
        driftTarget = nextRandom (driftState);
        driftCountdown = driftPeriod;
    }
    --driftCountdown;
    smoothedDrift += (driftTarget - smoothedDrift) * driftCoefficient;

    if (factorCountdown <= 0 || amount != lastDrift)
    {
        driftFactor = std::exp2 (amount * (50.0f * driftOffset + 30.0f * smoothedDrift) / 1200.0f);
        factorCountdown = factorPeriod;
        lastDrift = amount;
    }
    --factorCountdown;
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
    alignas (16) float slot1[Bank::oversampling][lanes];
    alignas (16) float slot2Input[Bank::oversampling][lanes];
    alignas (16) float slot2[Bank::oversampling][lanes] {};
    alignas (16) float balances[lanes] {};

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

    for (int offset = 0; offset < numSamples; offset += chunkFrames)
    {
        const auto frames = std::min (chunkFrames, numSamples - offset);
        for (int i = 0; i < frames; ++i)
            for (int l = 0; l < lanes; ++l)
                base[i][l] = l < numVoices ? buffers[l][offset + i] : 0.0f;

        firstStage.upsample (base, doubled, frames);
        secondStage.upsample (doubled, quadrupled, 2 * frames);

        for (int i = 0; i < frames; ++i)
        {
            const auto s = (size_t) (offset + i);
            bool anySecond = false;
            for (int v = 0; v < numVoices; ++v)
            {
                auto& bank = *banks[v];
                const auto& c = *controls[v];
                bank.advanceDrift (c.drift);
                const auto resonanceDrift = c.drift * 0.05f * bank.resonanceOffset;
                if (c.type1 != typeOff || bank.filter1.getType() != typeOff)
                    bank.filter1.set (c.type1, c.cutoff1[s] * bank.driftFactor, std::clamp (c.resonance1[s] + resonanceDrift, 0.0f, 1.0f),
                                      c.morph1[s], c.drive1[s], c.age, c.era[s]);
                if (c.type2 != typeOff || bank.filter2.getType() != typeOff)
                    bank.filter2.set (c.type2, c.cutoff2[s] * bank.driftFactor, std::clamp (c.resonance2[s] + resonanceDrift, 0.0f, 1.0f),
                                      c.morph2[s], c.drive2[s], c.age, c.era[s]);
                anySecond = anySecond || c.type2 != typeOff;
            }

            const auto* input = quadrupled + 4 * i;
            if (anySecond && prepareLadderLanes (ladders1, filters1, numVoices)
                && prepareLadderLanes (ladders2, filters2, numVoices))
            {
                LadderLanes::processPair (ladders1, ladders2, input, parallelMask, seriesMask, slot1, slot2);
            }
            else if (anySecond)
            {
                processSlot (ladders1, filters1, numVoices, input, slot1);
                for (int k = 0; k < Bank::oversampling; ++k)
                    ((Lanes::fromRawArray (input[k]) & parallelMask) + (Lanes::fromRawArray (slot1[k]) & seriesMask))
                        .copyToRawArray (slot2Input[k]);
                processSlot (ladders2, filters2, numVoices, slot2Input, slot2);
            }
            else
            {
                processSlot (ladders1, filters1, numVoices, input, slot1);
            }

            for (int v = 0; v < numVoices; ++v)
                balances[v] = std::clamp (controls[v]->balance[s], 0.0f, 1.0f);
            const auto balance = Lanes::fromRawArray (balances);
            for (int k = 0; k < Bank::oversampling; ++k)
            {
                const auto first = Lanes::fromRawArray (slot1[k]);
                const auto other = (Lanes::fromRawArray (slot2[k]) & secondMask) + (Lanes::fromRawArray (input[k]) & dryMask)
                                 + (first & firstMask);
                (first + balance * (other - first)).copyToRawArray (filtered[4 * i + k]);
            }
        }

        secondStage.downsample (filtered, doubled, 2 * frames);
        firstStage.downsample (doubled, base, frames);

        for (int v = 0; v < numVoices; ++v)
            for (int i = 0; i < frames; ++i)
                buffers[v][offset + i] = softClipAboveOne (base[i][v]);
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
} // namespace qv::filters

#include "engine/VoiceFilters.h"

#include "engine/FilterShapers.h"

namespace qv::filters
{
namespace
{
constexpr int lanes = Bank::lanes;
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
    alignas (16) float g[lanes], g2[lanes], g3[lanes], g4[lanes], feedback[lanes], estimateScale[lanes];
    alignas (16) float w1[lanes], w2[lanes], w4[lanes];
    alignas (16) float driveGain[lanes], inverseDriveGain[lanes], bias[lanes], biasSaturated[lanes];
    alignas (16) float s0[lanes], s1[lanes], s2[lanes], s3[lanes];
    int changeCounts[lanes];
    bool active = false;

    void silence (int lane) noexcept
    {
        g[lane] = g2[lane] = g3[lane] = g4[lane] = feedback[lane] = 0.0f;
        w1[lane] = w2[lane] = w4[lane] = bias[lane] = biasSaturated[lane] = 0.0f;
        estimateScale[lane] = driveGain[lane] = inverseDriveGain[lane] = 1.0f;
        s0[lane] = s1[lane] = s2[lane] = s3[lane] = 0.0f;
        changeCounts[lane] = -1;
    }

    void gatherCoefficients (int lane, const Filter& filter) noexcept
    {
        const auto& c = filter.getLadderCoefficients();
        g[lane] = c.g;
        g2[lane] = c.g2;
        g3[lane] = c.g3;
        g4[lane] = c.g4;
        feedback[lane] = c.feedback;
        estimateScale[lane] = c.estimateScale;
        w1[lane] = c.w1;
        w2[lane] = c.w2;
        w4[lane] = c.w4;
        driveGain[lane] = c.driveGain;
        inverseDriveGain[lane] = c.inverseDriveGain;
        bias[lane] = c.bias;
        biasSaturated[lane] = c.biasSaturated;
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

    static inline void driveLanes (float (&u)[lanes], const float* gain, const float* inverse,
                                   const float* b, const float* bSat) noexcept
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto w = std::min (std::max (gain[l] * (u[l] + b[l]), -1.5f), 1.5f);
            u[l] = (w - (4.0f / 27.0f) * w * w * w - bSat[l]) * inverse[l];
        }
    }

    static inline void stage (float (&u)[lanes], const float* coefficient, float* s) noexcept
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto v = coefficient[l] * (u[l] - s[l]);
            const auto y = s[l] + v;
            s[l] = y + v;
            u[l] = y;
        }
    }

    /** One oversampled frame through the four lanes, soft-clipped as the
        scalar filter's output is. */
    void process (const float (&x)[lanes], float (&out)[lanes]) noexcept
    {
        float u[lanes], y1[lanes], y2[lanes];
        for (int l = 0; l < lanes; ++l)
        {
            const auto estimate = (g4[l] * x[l] + (1.0f - g[l]) * (s3[l] + g[l] * s2[l] + g2[l] * s1[l] + g3[l] * s0[l]))
                                * estimateScale[l];
            const auto e = std::min (std::max (0.625f * estimate, -1.5f), 1.5f);
            u[l] = x[l] - feedback[l] * (e - (4.0f / 27.0f) * e * e * e);
        }
        driveLanes (u, driveGain, inverseDriveGain, bias, biasSaturated);
        stage (u, g, s0);
        std::copy (u, u + lanes, y1);
        driveLanes (u, driveGain, inverseDriveGain, bias, biasSaturated);
        stage (u, g, s1);
        std::copy (u, u + lanes, y2);
        driveLanes (u, driveGain, inverseDriveGain, bias, biasSaturated);
        stage (u, g, s2);
        driveLanes (u, driveGain, inverseDriveGain, bias, biasSaturated);
        stage (u, g, s3);
        for (int l = 0; l < lanes; ++l)
        {
            const auto y = w1[l] * y1[l] + w2[l] * y2[l] + w4[l] * u[l];
            const auto magnitude = std::abs (y);
            const auto m = std::min (std::max (magnitude - 1.0f, 0.0f), 3.0f);
            const auto bent = std::copysign (1.0f + m * (m * m + 27.0f) / (9.0f * m * m + 27.0f), y);
            out[l] = magnitude > 1.0f ? bent : y;
        }
    }
};

/** Runs one filter slot of a group for one base-rate frame: four-lane
    ladders when every voice's filter in the slot allows it, else each
    filter in turn. */
void processSlot (LadderLanes& ladders, Filter* const* filters, int numVoices,
                  const float (*input)[lanes], float (*output)[lanes]) noexcept
{
    bool allPlain = true;
    for (int v = 0; v < numVoices; ++v)
        allPlain = allPlain && filters[v]->isPlainLadder();

    if (allPlain)
    {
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
        for (int k = 0; k < Bank::oversampling; ++k)
            ladders.process (input[k], output[k]);
        return;
    }

    if (ladders.active)
    {
        for (int v = 0; v < numVoices; ++v)
            ladders.storeMemories (v, *filters[v]);
        ladders.active = false;
    }
    for (int k = 0; k < Bank::oversampling; ++k)
    {
        for (int v = 0; v < numVoices; ++v)
            output[k][v] = filters[v]->process (input[k][v]);
        for (int v = numVoices; v < lanes; ++v)
            output[k][v] = 0.0f;
    }
}

void allpassCascade (float (&x)[lanes], const float* coefficients, int count, float (*memory)[lanes]) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const auto c = coefficients[n];
        for (int l = 0; l < lanes; ++l)
        {
            const auto y = c * x[l] + memory[n][l];
            memory[n][l] = x[l] - c * y;
            x[l] = y;
        }
    }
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
        float even[lanes], odd[lanes];
        std::copy (input[i], input[i] + lanes, even);
        std::copy (input[i], input[i] + lanes, odd);
        allpassCascade (even, coefficients.data(), evenCount, up);
        allpassCascade (odd, coefficients.data() + evenCount, oddCount, up + evenCount);
        std::copy (even, even + lanes, output[2 * i]);
        std::copy (odd, odd + lanes, output[2 * i + 1]);
    }
}

void Bank::HalfBandLanes::downsample (const float (*input)[lanes], float (*output)[lanes], int outputFrames) noexcept
{
    const auto oddCount = count - evenCount;
    for (int i = 0; i < outputFrames; ++i)
    {
        float even[lanes], odd[lanes];
        std::copy (input[2 * i], input[2 * i] + lanes, even);
        std::copy (input[2 * i + 1], input[2 * i + 1] + lanes, odd);
        allpassCascade (even, coefficients.data(), evenCount, down);
        allpassCascade (odd, coefficients.data() + evenCount, oddCount, down + evenCount);
        for (int l = 0; l < lanes; ++l)
        {
            output[i][l] = (even[l] + delayedOdd[l]) * 0.5f;
            delayedOdd[l] = odd[l];
        }
    }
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
    alignas (16) float slot2[Bank::oversampling][lanes];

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
            processSlot (ladders1, filters1, numVoices, input, slot1);

            if (anySecond)
            {
                for (int k = 0; k < Bank::oversampling; ++k)
                    for (int l = 0; l < lanes; ++l)
                        slot2Input[k][l] = l < numVoices && controls[l]->parallel ? input[k][l] : slot1[k][l];
                processSlot (ladders2, filters2, numVoices, slot2Input, slot2);
            }

            for (int v = 0; v < numVoices; ++v)
            {
                const auto& c = *controls[v];
                const auto balance = std::clamp (c.balance[s], 0.0f, 1.0f);
                for (int k = 0; k < Bank::oversampling; ++k)
                {
                    const auto first = slot1[k][v];
                    auto mixed = first;
                    if (c.type2 != typeOff)
                        mixed = first + balance * (slot2[k][v] - first);
                    else if (c.parallel)
                        mixed = first + balance * (input[k][v] - first);
                    filtered[4 * i + k][v] = mixed;
                }
            }
            for (int v = numVoices; v < lanes; ++v)
                for (int k = 0; k < Bank::oversampling; ++k)
                    filtered[4 * i + k][v] = 0.0f;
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

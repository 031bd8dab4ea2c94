#include "engine/filters/VoiceFilters.h"

#include "engine/filters/LadderWide.h"

/*  The half-band stages of the voice filters on four lanes: each branch a
    cascade of first-order allpass sections whose memories stay in registers
    over a run of frames. */

namespace qv::filters
{
namespace
{
/** One polyphase branch, a cascade of first-order allpass sections
    (y = c x + s; s = x - c y), over a run of frames with its memories held
    in registers: frame i reads input[i * inStride], writes output[i * outStride]. */
template <int count>
void runBranch (const float* coefficients, float (*memory)[lanes], const float (*input)[lanes], int inStride,
                float (*output)[lanes], int outStride, int frames) noexcept
{
    constexpr int size = count > 0 ? count : 1;
    Lanes c[(size_t) size], state[(size_t) size];
    for (int n = 0; n < count; ++n)
    {
        c[n] = Lanes::expand (coefficients[n]);
        state[n] = Lanes::fromRawArray (memory[n]);
    }
    for (int i = 0; i < frames; ++i)
    {
        auto x = Lanes::fromRawArray (input[i * inStride]);
        for (int n = 0; n < count; ++n)
        {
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
    /** One frame through both branches: the even chain's sections come first
        in the coefficients and memories, then the odd chain's. */
    static void both (const Lanes* c, Lanes* state, Lanes& even, Lanes& odd) noexcept
    {
        for (int n = 0; n < evenCount; ++n)
        {
            const auto y = c[n] * even + state[n];
            state[n] = even - c[n] * y;
            even = y;
        }
        for (int n = evenCount; n < evenCount + oddCount; ++n)
        {
            const auto y = c[n] * odd + state[n];
            state[n] = odd - c[n] * y;
            odd = y;
        }
    }

    /** The coefficients and memories of both branches into registers. */
    static void load (const float* coefficients, const float (*memory)[lanes], Lanes* c, Lanes* state) noexcept
    {
        for (int n = 0; n < evenCount + oddCount; ++n)
        {
            c[n] = Lanes::expand (coefficients[n]);
            state[n] = Lanes::fromRawArray (memory[n]);
        }
    }

    static void up (const float* coefficients, float (*memory)[lanes], const float (*input)[lanes],
                    float (*output)[lanes], int frames) noexcept
    {
        constexpr int count = evenCount + oddCount;
        Lanes c[(size_t) count], state[(size_t) count];
        load (coefficients, memory, c, state);
        for (int i = 0; i < frames; ++i)
        {
            const auto x = Lanes::fromRawArray (input[i]);
            auto even = x, odd = x;
            both (c, state, even, odd);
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
        Lanes c[(size_t) count], state[(size_t) count];
        load (coefficients, memory, c, state);
        const auto half = Lanes::expand (0.5f);
        auto delayed = Lanes::fromRawArray (delayedOdd);
        for (int i = 0; i < frames; ++i)
        {
            auto even = Lanes::fromRawArray (input[2 * i]);
            auto odd = Lanes::fromRawArray (input[2 * i + 1]);
            both (c, state, even, odd);
            ((even + delayed) * half).copyToRawArray (output[i]);
            delayed = odd;
        }
        delayed.copyToRawArray (delayedOdd);
        for (int n = 0; n < count; ++n)
            state[n].copyToRawArray (memory[n]);
    }

    using Stage = Bank::HalfBandLanes;

    /** up for several groups' copies of the stage, frame by frame. */
    template <int groups>
    static void upGroups (Stage* const* stages, const Stage::ConstFrames* input, const Stage::Frames* output, int frames) noexcept
    {
        constexpr int count = evenCount + oddCount;
        Lanes c[(size_t) count], state[(size_t) groups][(size_t) count];
        Stage::ConstFrames in[(size_t) groups];
        Stage::Frames out[(size_t) groups];
        for (int g = 0; g < groups; ++g)
        {
            load (stages[g]->coefficients.data(), stages[g]->up, c, state[g]);
            in[g] = input[g];
            out[g] = output[g];
        }
        for (int i = 0; i < frames; ++i)
            for (int g = 0; g < groups; ++g)
            {
                const auto x = Lanes::fromRawArray (in[g][i]);
                auto even = x, odd = x;
                both (c, state[g], even, odd);
                even.copyToRawArray (out[g][2 * i]);
                odd.copyToRawArray (out[g][2 * i + 1]);
            }
        for (int g = 0; g < groups; ++g)
            for (int n = 0; n < count; ++n)
                state[g][n].copyToRawArray (stages[g]->up[n]);
    }

    /** down for several groups' copies of the stage, frame by frame. */
    template <int groups>
    static void downGroups (Stage* const* stages, const Stage::ConstFrames* input, const Stage::Frames* output, int frames) noexcept
    {
        constexpr int count = evenCount + oddCount;
        Lanes c[(size_t) count], state[(size_t) groups][(size_t) count], delayed[(size_t) groups];
        Stage::ConstFrames in[(size_t) groups];
        Stage::Frames out[(size_t) groups];
        for (int g = 0; g < groups; ++g)
        {
            load (stages[g]->coefficients.data(), stages[g]->down, c, state[g]);
            delayed[g] = Lanes::fromRawArray (stages[g]->delayedOdd);
            in[g] = input[g];
            out[g] = output[g];
        }
        const auto half = Lanes::expand (0.5f);
        for (int i = 0; i < frames; ++i)
            for (int g = 0; g < groups; ++g)
            {
                auto even = Lanes::fromRawArray (in[g][2 * i]);
                auto odd = Lanes::fromRawArray (in[g][2 * i + 1]);
                both (c, state[g], even, odd);
                ((even + delayed[g]) * half).copyToRawArray (out[g][i]);
                delayed[g] = odd;
            }
        for (int g = 0; g < groups; ++g)
        {
            delayed[g].copyToRawArray (stages[g]->delayedOdd);
            for (int n = 0; n < count; ++n)
                state[g][n].copyToRawArray (stages[g]->down[n]);
        }
    }

    /** Two groups at a time (more would leave too few registers for the
        memories), then one. */
    static void upAll (Stage* const* stages, int numGroups, const Stage::ConstFrames* input, const Stage::Frames* output,
                       int frames) noexcept
    {
        int g = 0;
        for (; g + 2 <= numGroups; g += 2)
            upGroups<2> (stages + g, input + g, output + g, frames);
        if (g < numGroups)
            upGroups<1> (stages + g, input + g, output + g, frames);
    }

    static void downAll (Stage* const* stages, int numGroups, const Stage::ConstFrames* input, const Stage::Frames* output,
                         int frames) noexcept
    {
        int g = 0;
        for (; g + 2 <= numGroups; g += 2)
            downGroups<2> (stages + g, input + g, output + g, frames);
        if (g < numGroups)
            downGroups<1> (stages + g, input + g, output + g, frames);
    }
};

void runBranch (int count, const float* coefficients, float (*memory)[lanes], const float (*input)[lanes], int inStride,
                float (*output)[lanes], int outStride, int frames) noexcept
{
    using Runner = void (*) (const float*, float (*)[lanes], const float (*)[lanes], int, float (*)[lanes], int, int) noexcept;
    static constexpr Runner runners[] = { runBranch<0>, runBranch<1>, runBranch<2>, runBranch<3>, runBranch<4>,
                                          runBranch<5>, runBranch<6>, runBranch<7>, runBranch<8> };
    static_assert (std::size (runners) == HalfBand::maxCoefficients + 1);
    runners[std::clamp (count, 0, HalfBand::maxCoefficients)] (coefficients, memory, input, inStride, output, outStride, frames);
}

} // namespace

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
    // The two designs the voices use run as fused stages; any other as two
    // branches in turn.
    if (evenCount == 3 && count == 5)
        return StageRunner<3, 2>::up (coefficients.data(), up, input, output, inputFrames);
    if (evenCount == 2 && count == 4)
        return StageRunner<2, 2>::up (coefficients.data(), up, input, output, inputFrames);

    const auto oddCount = count - evenCount;
    runBranch (evenCount, coefficients.data(), up, input, 1, output, 2, inputFrames);
    runBranch (oddCount, coefficients.data() + evenCount, up + evenCount, input, 1, output + 1, 2, inputFrames);
}

void Bank::HalfBandLanes::downsample (const float (*input)[lanes], float (*output)[lanes], int outputFrames) noexcept
{
    if (evenCount == 3 && count == 5)
        return StageRunner<3, 2>::down (coefficients.data(), down, delayedOdd, input, output, outputFrames);
    if (evenCount == 2 && count == 4)
        return StageRunner<2, 2>::down (coefficients.data(), down, delayedOdd, input, output, outputFrames);

    constexpr int run = 64;
    alignas (16) float odd[run][lanes];
    const auto oddCount = count - evenCount;
    const auto half = Lanes::expand (0.5f);
    for (int done = 0; done < outputFrames; done += run)
    {
        const auto frames = std::min (run, outputFrames - done);
        auto* out = output + done;
        const auto* in = input + 2 * done;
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

namespace
{
/** The pairs of groups among the first numGroups (all but an odd one out)
    through the wide stages; how many groups they took, 0 when none. */
int runWideStages (bool up, Bank::HalfBandLanes* const* stages, int numGroups, const Bank::HalfBandLanes::ConstFrames* inputs,
                   const Bank::HalfBandLanes::Frames* outputs, int frames) noexcept
{
    const auto pairs = std::min (numGroups / 2, wide::maxPairs);
    if (pairs < 1)
        return 0;
    wide::StageView views[2 * wide::maxPairs];
    for (int g = 0; g < 2 * pairs; ++g)
    {
        auto& stage = *stages[g];
        views[g] = { stage.coefficients.data(), up ? stage.up : stage.down, stage.delayedOdd, inputs[g], outputs[g] };
    }
    const auto& first = *stages[0];
    const auto done = up ? wide::upsampleStages (first.evenCount, first.count, views, pairs, frames)
                         : wide::downsampleStages (first.evenCount, first.count, views, pairs, frames);
    return done ? 2 * pairs : 0;
}

/** The wide stages first, where they may run; moves past the groups they
    took and says whether any are left. */
bool runWideStagesFirst (bool wideStages, bool up, Bank::HalfBandLanes* const*& stages, int& numGroups,
                         const Bank::HalfBandLanes::ConstFrames*& inputs, const Bank::HalfBandLanes::Frames*& outputs,
                         int frames) noexcept
{
    if (! wideStages)
        return numGroups > 0;
    const auto done = runWideStages (up, stages, numGroups, inputs, outputs, frames);
    stages += done;
    inputs += done;
    outputs += done;
    numGroups -= done;
    return numGroups > 0;
}
} // namespace

void Bank::HalfBandLanes::upsampleGroups (HalfBandLanes* const* stages, int numGroups, const ConstFrames* inputs,
                                          const Frames* outputs, int inputFrames, bool wideStages) noexcept
{
    if (! runWideStagesFirst (wideStages, true, stages, numGroups, inputs, outputs, inputFrames))
        return;
    // Every group runs the same design (the stages of one index).
    const auto& first = *stages[0];
    if (first.evenCount == 3 && first.count == 5)
        return StageRunner<3, 2>::upAll (stages, numGroups, inputs, outputs, inputFrames);
    if (first.evenCount == 2 && first.count == 4)
        return StageRunner<2, 2>::upAll (stages, numGroups, inputs, outputs, inputFrames);
    for (int g = 0; g < numGroups; ++g)
        stages[g]->upsample (inputs[g], outputs[g], inputFrames);
}

void Bank::HalfBandLanes::downsampleGroups (HalfBandLanes* const* stages, int numGroups, const ConstFrames* inputs,
                                            const Frames* outputs, int outputFrames, bool wideStages) noexcept
{
    if (! runWideStagesFirst (wideStages, false, stages, numGroups, inputs, outputs, outputFrames))
        return;
    const auto& first = *stages[0];
    if (first.evenCount == 3 && first.count == 5)
        return StageRunner<3, 2>::downAll (stages, numGroups, inputs, outputs, outputFrames);
    if (first.evenCount == 2 && first.count == 4)
        return StageRunner<2, 2>::downAll (stages, numGroups, inputs, outputs, outputFrames);
    for (int g = 0; g < numGroups; ++g)
        stages[g]->downsample (inputs[g], outputs[g], outputFrames);
}

} // namespace qv::filters

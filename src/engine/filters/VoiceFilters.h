#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/filters/FilterLanes.h"
#include "engine/filters/HalfBandDesigns.h"
#include "engine/filters/MultimodeFilter.h"

/*  A voice's pair of filters with their shared character stage, run at four
    times the sample rate. Voices are filtered four at a time: the group's
    signals travel interleaved in four lanes through two polyphase half-band
    stages up, the filters, and the same stages down, so the allpass cascades
    and (when every filter of a slot is a plain ladder) the ladders run as one
    four-wide computation. The character stage's drift gives each voice its
    own slow wander of cutoff and resonance from randoms seeded per note.

    A chunk of 32 samples is worked in passes rather than sample by sample:
    both stages up, then the controls into every filter (the usual case of
    ladders without era records the coefficients each frame takes on and
    runs the ladders over the whole chunk afterwards, with no other work
    between their samples), the balance, and both stages down. */

namespace qv::filters
{
/** The per-sample filter controls of one voice for one render call, filled
    by the voice; the arrays are indexed from the call's first sample. */
struct Controls
{
    std::vector<float> cutoff1, cutoff2, resonance1, resonance2, drive1, drive2, morph1, morph2, balance, era;
    int type1 = typeOff, type2 = typeOff;
    bool parallel = false;
    float age = 0.0f;
    float drift = 0.0f;
    /** How many of the call's first samples every control but the balance
        is known to hold still over, as its filler saw it (0 when it does
        not know): the bank then need not look through the arrays. */
    int steadySamples = 0;

    void prepare (int maximumBlockSize);
};

class Bank
{
public:
    static constexpr int lanes = qv::filters::lanes;
    static constexpr int oversampling = qv::filters::oversampling;
    static constexpr int chunkFrames = qv::filters::chunkFrames;

    /** One half-band stage's memories, per direction. */
    struct StageMemory
    {
        std::array<float, HalfBand::maxCoefficients> up {}, down {};
        float delayedOdd = 0.0f;
    };

    /** The working copy of one oversampling stage for a group of four voices. */
    struct HalfBandLanes
    {
        /** Gathers the memories of stage designIndex from up to four banks;
            missing voices get zeros. */
        void load (Bank* const* banks, int count, int designIndex) noexcept;
        void store (Bank* const* banks, int count) const noexcept;

        /** Two output frames per input frame. */
        void upsample (const float (*input)[lanes], float (*output)[lanes], int inputFrames) noexcept;
        /** Two input frames per output frame. */
        void downsample (const float (*input)[lanes], float (*output)[lanes], int outputFrames) noexcept;

        using Frames = float (*)[lanes];
        using ConstFrames = const float (*)[lanes];

        /** upsample and downsample for several groups' copies of one stage
            at once, frame by frame, so that the groups' chains of allpass
            sections (each waiting on its own memories) overlap; each group's
            arithmetic is that of upsample and downsample. With wideStages
            (the eight-lane registers of AVX) pairs of groups share a register. */
        static void upsampleGroups (HalfBandLanes* const* stages, int numGroups, const ConstFrames* inputs,
                                    const Frames* outputs, int inputFrames, bool wideStages = false) noexcept;
        static void downsampleGroups (HalfBandLanes* const* stages, int numGroups, const ConstFrames* inputs,
                                      const Frames* outputs, int outputFrames, bool wideStages = false) noexcept;

        std::array<float, HalfBand::maxCoefficients> coefficients {};
        int count = 0, evenCount = 0, stage = 0;
        alignas (16) float up[HalfBand::maxCoefficients][lanes] {};
        alignas (16) float down[HalfBand::maxCoefficients][lanes] {};
        alignas (16) float delayedOdd[lanes] {};
    };

    /** sampleRate is the voice's rate; the filters run at four times it. */
    void prepare (double sampleRate);

    /** Clears the filters' and the oversampling memories (a fresh note). */
    void reset() noexcept;

    /** Seeds the character randoms from a voice's seed: three generator
        steps give the drift offset, the resonance offset and the drift state. */
    void seedRandoms (std::uint32_t seed) noexcept;

    /** Filters up to four voices' buffers in place, numSamples each. */
    static void processGroup (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                              int numVoices, int numSamples) noexcept;

    /** Groups of four voices whose ladders may run side by side. */
    static constexpr int groupsSideBySide = 4;
    /** With the eight-lane ladders (AVX) three pairs of groups: 23 voices
        then run in one call as three independent chains. */
    static constexpr int wideGroupsSideBySide = 6;
    /** The most voices one call runs side by side (the eight-lane ladders';
        the four-lane ones take lanes * groupsSideBySide at a time), so the
        most worth handing to processVoices at once. */
    static constexpr int voicesSideBySide = lanes * wideGroupsSideBySide;

    /** Filters any number of voices' buffers in place, four at a time, as
        processGroup does each group. When every filter is a ladder clear of
        era's lossy stages, up to groupsSideBySide groups run their ladders
        side by side: one group's ladder is a chain of dependent steps that
        leaves the processor mostly waiting, and the chains of several groups
        overlap. The results are those of processGroup, bit for bit. */
    static void processVoices (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                               int numVoices, int numSamples) noexcept;

    Filter filter1, filter2;

private:
    /** One sample of drift; true when the drift factor was worked out again. */
    bool advanceDrift (float amount) noexcept;

    /** Advances the drift and hands sample s of the controls to the filters
        (unless nothing but a renewed drift could move them and it was not
        renewed); bit 0 set when filter 1 changed, bit 1 when filter 2 did. */
    unsigned applyControls (const Controls& c, size_t s, bool onlyIfRenewed) noexcept;

    /** Hands sample s of the controls, with the present drift factor, to
        the filters; the bits as applyControls returns them. */
    unsigned setFilters (const Controls& c, size_t s) noexcept;

    /** Where a chunk's drift factors are renewed after its first frame, for
        voices whose controls hold still over the chunk. */
    struct DriftPlan
    {
        unsigned renewed[chunkFrames]; // lanes whose factor is renewed at the frame
        float factor[chunkFrames][lanes]; // the renewed factors
    };

    /** Advances the drift of the steady lanes of numVoices banks, in groups
        of four (group g's banks from banks + 4 g, its lanes in steadyLanes[g])
        over frames 1 to frames - 1 of a chunk (frame 0 done), as advanceDrift
        would sample by sample, and plans the factors' renewals in plans[g]. */
    static void planDrift (Bank* const* banks, const Controls* const* controls, int numVoices, const unsigned* steadyLanes,
                           int frames, DriftPlan* const* plans) noexcept;

    /** Two to groupsSideBySide groups (wideGroupsSideBySide on the eight-lane
        ladders), every filter a ladder clear of era's
        lossy stages: their ladders run side by side. */
    static void processLadderGroups (Bank* const* banks, const Controls* const* controls, float* const* buffers,
                                     int numVoices, int numSamples) noexcept;

    /** One call of processLadderGroups, step by step (LadderGroups.cpp). */
    class LadderRun;

    std::array<StageMemory, 2> stages;
    bool wideLadders = false; // decided at prepare, never on the audio thread

    std::uint32_t driftState = 0x9E3779B9u;
    float driftOffset = 0.0f;     // r1
    float resonanceOffset = 0.0f; // r2
    float smoothedDrift = 0.0f, driftTarget = 0.0f, driftCoefficient = 0.0f;
    float driftFactor = 1.0f, lastDrift = -1.0f;
    int driftCountdown = 0, factorCountdown = 0;

};
} // namespace qv::filters

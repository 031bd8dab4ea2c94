#pragma once

#include "fx/ChainOrder.h"
#include "fx/Context.h"
#include "fx/Modulation.h"
#include "fx/Parameters.h"
#include "fx/units/Chorus.h"
#include "fx/units/Delay.h"
#include "fx/units/Flanger.h"
#include "fx/units/HarmonicTremolo.h"
#include "fx/units/Reverb.h"
#include "fx/units/ModeFade.h"
#include "fx/units/Tremolo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qv::fx
{
/** The six global effects over the summed voices, in a user-set order.

    Two effects look ahead outside LIVE (the harmonic tremolo by N, the
    flanger by L), so the audio reaching an effect behind them is older than
    the block. The chain compensates: every parameter change, modulation
    value, held note and host position is recorded with the chain time of
    the sample it belongs to, and each effect reads them at its own input
    time (the block's time minus the look-ahead in front of it). What the
    player did at a sample thus meets the audio of that sample in every
    effect, and the chain's output is its input delayed by exactly N + L
    when the effects are identities. In LIVE nothing looks ahead.

    Parameter changes reach each effect through its own delayed copy of the
    parameter set (a view), fed from a ring of the last 1024 changes; an
    effect runs its samples in runs cut only where one of its parameters or
    its modulation changes. Nothing allocates after prepare(). */
class Chain
{
public:
    static constexpr int effectCount = 6;
    enum Effect : int { harmonicTremolo, tremolo, chorus, flanger, delay, reverb };

    /** One recorded parameter change, stamped with the chain time of the
        first sample of the sub-block whose feed saw it. */
    struct Change
    {
        std::int64_t time = 0;
        std::int32_t index = 0;
        float value = 0.0f;
    };

    /** An effect's delayed copy of the parameters: its own slots, a set
        whose pointers aim at them, and how many ring changes it applied. */
    struct ParameterView
    {
        std::array<std::atomic<float>, param::count> slots {};
        Parameters set;
        std::uint64_t applied = 0;

        ParameterView() noexcept;
        ParameterView (const ParameterView&) = delete;
        ParameterView& operator= (const ParameterView&) = delete;
    };

    /** The voice allocator's per-sample note tracking for one sub-block. */
    struct Notes
    {
        const float* newest = nullptr;        // Hz, 0 when none
        const std::uint8_t* counts = nullptr; // held notes in use
        const float* notes = nullptr;         // 16 per sample
    };

    static constexpr int changeRingSize = 1024;

    Chain();

    /** Sizes and clears everything; unprimed afterwards. */
    void prepare (double sampleRate, int maxBlock);

    /** Clears every effect's sound and the delayed changes in place, as
        prepare leaves them, without allocating or locking (a host's reset,
        on the audio thread); unprimed afterwards. */
    void reset() noexcept;

    /** The LIVE switch of the two look-ahead effects; between blocks only. */
    void setLive (bool live) noexcept;

    /** Whether an effect keeps what it hears for later (the delay or the
        reverb is awake), so a step in the chain's input would come back in
        its repeats; audio thread. */
    bool recordsTails() const noexcept { return ! units.dl.core().isAsleep() || ! units.rv.core().isAsleep(); }

    /** N + L outside LIVE, 0 in LIVE; any thread. */
    int getLatencySamples() const noexcept;
    bool isHarmonicTremoloLive() const noexcept { return harmonicTremoloLive.load (std::memory_order_relaxed); }
    bool isFlangerLive() const noexcept { return flangerLive.load (std::memory_order_relaxed); }
    /** N and L for the prepared sample rate; any thread. */
    int getSplitterSize() const noexcept { return splitterSize.load (std::memory_order_relaxed); }
    int getFlangerLatency() const noexcept { return flangerLookAhead.load (std::memory_order_relaxed); }

    /** Fills the current values and every view from the live set; the first
        feed after a preparation does it by itself. */
    void prime (const Parameters& live) noexcept;

    /** The processor's per-sub-block feed, before the voices: records the
        parameter changes, the sub-block's effect modulation (null when no
        route reaches an effect) and runs the harmonic tremolo's LFO for the
        voices. context is the processor's for this sub-block. */
    void feed (const Parameters& live, int count, const Modulation* perSample, const Context& context) noexcept;

    /** Whether the held notes must reach process(): some effect tracks keys
        on the live values, or still does on its delayed view. */
    bool needsNotes (const Parameters& live) const noexcept;

    /** Runs the effects over the first count samples in place. notes may be
        null (only needed while needsNotes()). */
    void process (float* left, float* right, int count, const Context& context, const Notes* notes) noexcept;

    /** The host timeline jumped: every free LFO locks to it again. */
    void requestResync() noexcept;

    juce::String orderToString() const { return order.toString(); }
    bool orderFromString (const juce::String& text) { return order.fromString (text); }
    ChainOrder& getOrder() noexcept { return order; }

    /** The harmonic tremolo as the voices render it (Odd / Even). */
    int getVoiceTremoloMode() const noexcept { return units.ht.getVoiceMode(); }
    const float* getVoiceTremoloPhase() const noexcept { return units.ht.getVoicePhase(); }
    const float* getVoiceTremoloDepth() const noexcept { return units.ht.getVoiceDepth(); }

    std::int64_t getClock() const noexcept { return clock; }
    const Parameters& viewOf (int effect) const noexcept { return views[(size_t) effect].set; }

private:
    struct Units
    {
        HarmonicTremolo ht;
        Tremolo tr;
        Chorus ch;
        Flanger fl;
        Delay dl;
        Reverb rv;
    };

    int ownLatency (int effect) const noexcept;
    /** Whether some effect is on in its view, or still has a tail. */
    bool anySounding() const noexcept;
    /** The effects in the given order over samples [from, from + count);
        gains, when not null, scale the input and every effect's output. */
    void runSlots (const ChainOrder::Slots& slots, float* left, float* right, const Context& context,
                   int from, int count, int blockCount, const float* gains) noexcept;
    void runEffect (int effect, float* left, float* right, const Context& context, int from, int count,
                    int latencyInFront, const Parameters& view, const Modulation& modulation) noexcept;
    void recordChange (int index, float value) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 1;
    std::atomic<int> splitterSize { 256 };
    std::atomic<int> flangerLookAhead { 120 };
    std::atomic<bool> harmonicTremoloLive { false };
    std::atomic<bool> flangerLive { false };

    Units units;
    ChainOrder order;
    ModeFade reorderFade; // the order heard, and its fade to a new one
    std::vector<float> reorderGains;
    std::array<ParameterView, effectCount> views;
    ParameterView current;

    std::array<Change, changeRingSize> changes {};
    std::uint64_t changeCount = 0;

    int ringMask = 0;
    std::vector<Modulation> modulationRing;
    std::int64_t zeroRun = 0;
    std::vector<float> newestRing;
    std::vector<std::uint8_t> countRing;
    std::vector<float> notesRing;
    std::vector<float> runNewest;
    std::vector<std::uint8_t> runCounts;
    std::vector<float> runNotes;
    bool notesPresent = false;
    std::vector<HostPosition> hostRing;

    bool primed = false;
    std::int64_t clock = 0;
};
} // namespace qv::fx

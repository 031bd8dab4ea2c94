/*
 * Runs six effects over a stereo block in a slot order that can change, keeping each effect in
 * time with the input it actually hears. feed() stamps parameter changes with the chain clock into
 * a change ring and writes per-sample modulation into a modulation ring. process() stores held
 * notes and host positions by chain time, then runSlots() walks the slots. Each effect's parameter
 * view catches up on changes, and modulation is read delayed by the latency in front of that
 * effect. A block's feed() comes before its process(), which advances the clock.
 */
#include "fx/Chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::fx
{
namespace
{
// Each effect's modulation entries: first index and count.
constexpr int modulationFirst[Chain::effectCount] = { mod::htDepth, mod::trDepth, mod::chAmount, mod::flDepth, mod::dlFeedback, mod::rvSize };
// Each effect's slice of Modulation::values, in effect order; sameModulation compares only that
// slice, so another effect's entries never split a run.
constexpr int modulationCount[Chain::effectCount] = { 2, 2, 2, 4, 4, 4 };

const Modulation silentModulation {};

bool sameModulation (const Modulation& a, const Modulation& b, int effect) noexcept
{
    const int first = modulationFirst[effect];
    for (int k = first; k < first + modulationCount[effect]; ++k)
        if (a.values[(size_t) k] != b.values[(size_t) k])
            return false;
    return true;
}

/** The order as one number, for the reorder fade. */
int orderCode (const ChainOrder::Slots& slots) noexcept
{
    // Packs each slot's low four bits at four bits per slot: first slots 2, 0, 1 give 2 + 0*16 +
    // 1*256 = 258.
    int code = 0;
    for (int i = 0; i < ChainOrder::slotCount; ++i)
        code |= (slots[(size_t) i] & 0xf) << (4 * i);
    return code;
}

ChainOrder::Slots slotsOf (int code) noexcept
{
    // Unpacks an orderCode value, four bits per slot.
    ChainOrder::Slots slots {};
    for (int i = 0; i < ChainOrder::slotCount; ++i)
        slots[(size_t) i] = (code >> (4 * i)) & 0xf;
    return slots;
}

void applyGains (float* left, float* right, const float* gains, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        left[i] *= gains[i];
        right[i] *= gains[i];
    }
}

int nextPowerOfTwoAbove (int n) noexcept
{
    int p = 1;
    // Strictly above: 512 gives 1024 and 511 gives 512.
    while (p <= n)
        p *= 2;
    return p;
}
} // namespace

Chain::ParameterView::ParameterView() noexcept
{
    int i = 0;
    set.forEach ([&] (Parameters::Pointer& p) { p = &slots[(size_t) i++]; });
}

Chain::Chain()
{
    // Prepared at 48 kHz and 512 samples, so the rings and units have sizes before any prepare()
    // call.
    prepare (48000.0, 512);
}

void Chain::prepare (double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate;
    // At least one sample, so the per-block vectors are never empty.
    maxBlock = std::max (1, newMaxBlock);
    const auto preparation = Preparation::forRate (sampleRate, maxBlock);
    const int n = preparation.splitterSize;
    const int l = Preparation::flangerLatencyFor (sampleRate);
    splitterSize.store (n);
    flangerLookAhead.store (l);

    units.ht.prepare (preparation);
    units.tr.prepare (preparation);
    units.ch.prepare (preparation);
    units.fl.prepare (preparation);
    units.dl.prepare (preparation);
    units.rv.prepare (preparation);

    // The rings are indexed by chain time & ringMask, which needs a power of two; the size must
    // exceed how far back any effect reads, a block plus the latency in front of it.
    const int ringSize = nextPowerOfTwoAbove (n + maxBlock + 63 + l);
    ringMask = ringSize - 1;
    modulationRing.assign ((size_t) ringSize, Modulation {});
    newestRing.assign ((size_t) ringSize, 0.0f);
    countRing.assign ((size_t) ringSize, 0);
    // Sixteen note values per sample.
    notesRing.assign ((size_t) ringSize * 16, 0.0f);
    hostRing.assign ((size_t) ringSize, HostPosition {});
    runNewest.assign ((size_t) maxBlock, 0.0f);
    runCounts.assign ((size_t) maxBlock, 0);
    runNotes.assign ((size_t) maxBlock * 16, 0.0f);
    notesPresent = false;
    reorderFade.prepare (sampleRate);
    reorderGains.assign ((size_t) maxBlock, 1.0f);

    changes = {};
    changeCount = 0;
    clock = 0;
    primed = false;
    // zeroRun counts the zero modulation samples written since the last real record; starting at
    // the ring size marks the whole ring as silent.
    zeroRun = ringSize;
}

void Chain::reset() noexcept
{
    units.ht.reset();
    units.tr.reset();
    units.ch.reset();
    units.fl.reset();
    units.dl.reset();
    units.rv.reset();

    std::fill (modulationRing.begin(), modulationRing.end(), Modulation {});
    std::fill (newestRing.begin(), newestRing.end(), 0.0f);
    std::fill (countRing.begin(), countRing.end(), (std::uint8_t) 0);
    std::fill (notesRing.begin(), notesRing.end(), 0.0f);
    std::fill (hostRing.begin(), hostRing.end(), HostPosition {});
    notesPresent = false;

    changes = {};
    changeCount = 0;
    clock = 0;
    primed = false;
    zeroRun = (std::int64_t) modulationRing.size();
}

void Chain::setLive (bool live) noexcept
{
    units.ht.setLive (live);
    units.fl.setLive (live);
    // The atomics keep what the units report back rather than the argument, and the latency
    // getters read them.
    harmonicTremoloLive.store (units.ht.isLive());
    flangerLive.store (units.fl.isLive());
}

int Chain::getLatencySamples() const noexcept
{
    // A live harmonic tremolo or flanger adds no latency; otherwise its splitter size or
    // look-ahead adds up.
    return (isHarmonicTremoloLive() ? 0 : getSplitterSize()) + (isFlangerLive() ? 0 : getFlangerLatency());
}

int Chain::ownLatency (int effect) const noexcept
{
    if (effect == harmonicTremolo)
        return units.ht.getLatencySamples();
    if (effect == flanger)
        return units.fl.getLatencySamples();
    return 0;
}

void Chain::requestResync() noexcept
{
    units.ht.requestResync();
    units.tr.requestResync();
    units.fl.requestResync();
    units.dl.requestResync();
}

void Chain::prime (const Parameters& live) noexcept
{
    // Every value is copied into current and into every view, with non-finite ones replaced by the
    // default; marking all changes applied keeps views from replaying history.
    for (int i = 0; i < param::count; ++i)
    {
        float v = live.value (i);
        if (! std::isfinite (v))
            v = live.defaults[(size_t) i];
        current.slots[(size_t) i].store (v, std::memory_order_relaxed);
        for (auto& view : views)
            view.slots[(size_t) i].store (v, std::memory_order_relaxed);
    }
    for (auto& view : views)
        view.applied = changeCount;
    primed = true;
}

void Chain::recordChange (int index, float value) noexcept
{
    // The change ring is indexed modulo its size; a view more than changeRingSize behind resyncs
    // wholesale in runSlots.
    auto& record = changes[(size_t) (changeCount % changeRingSize)];
    record.time = clock;
    record.index = index;
    record.value = value;
    ++changeCount;
}

void Chain::feed (const Parameters& live, int count, const Modulation* perSample, const Context& context) noexcept
{
    // Clamped to 0..maxBlock, the size of every ring write below.
    count = std::clamp (count, 0, maxBlock);
    if (! primed)
        prime (live);

    // Parameter changes, stamped with this sub-block's first sample.
    for (int i = 0; i < param::count; ++i)
    {
        float v = live.value (i);
        if (! std::isfinite (v))
            v = live.defaults[(size_t) i];
        auto& slot = current.slots[(size_t) i];
        // Only values that differ from current are recorded, stamped with clock, this sub-block's
        // first sample; a non-finite value falling back to the default is recorded once.
        if (v != slot.load (std::memory_order_relaxed))
        {
            slot.store (v, std::memory_order_relaxed);
            recordChange (i, v);
        }
    }

    // Modulation: real records, or zeros until the whole ring is zero.
    const int ringSize = ringMask + 1;
    // Real modulation is written entry by entry, non-finite values becoming 0, and resets zeroRun.
    if (perSample != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            auto& record = modulationRing[(size_t) ((clock + i) & ringMask)];
            for (size_t k = 0; k < record.values.size(); ++k)
            {
                const float m = perSample[i].values[k];
                record.values[k] = std::isfinite (m) ? m : 0.0f;
            }
        }
        zeroRun = 0;
    }
    else if (zeroRun < ringSize)
    {
        // Zeros are written only until zeroRun reaches the ring size; by then the ring holds zeros
        // everywhere, and the writes stop.
        for (int i = 0; i < count; ++i)
            modulationRing[(size_t) ((clock + i) & ringMask)] = Modulation {};
        zeroRun += count;
    }

    auto feedContext = context;
    feedContext.chainTime = clock;
    feedContext.latency = 0;
    // Only the harmonic tremolo is fed, at this sub-block's chain time and latency 0.
    units.ht.feed (current.set, count, ModulationRing { modulationRing.data(), ringMask }, feedContext);
}

bool Chain::needsNotes (const Parameters& live) const noexcept
{
    if (HarmonicTremolo::tracksNotes (live) || Flanger::tracksNotes (live) || Reverb::tracksNotes (live))
        return true;
    // Before priming only the live parameters count; afterwards a view still tracking notes under
    // older parameters counts too.
    return primed
        && (HarmonicTremolo::tracksNotes (views[harmonicTremolo].set) || Flanger::tracksNotes (views[flanger].set)
            || Reverb::tracksNotes (views[reverb].set));
}

void Chain::process (float* left, float* right, int count, const Context& context, const Notes* notes) noexcept
{
    // Capped at maxBlock, the size of the per-block vectors and gains.
    count = std::min (count, maxBlock);
    if (count <= 0)
        return;

    // 1. Held notes and host positions go into the rings at their chain time.
    notesPresent = notes != nullptr && notes->newest != nullptr && notes->counts != nullptr && notes->notes != nullptr;
    // Notes are stored only when all three arrays are given; otherwise runEffect passes the
    // context's own arrays through, undelayed.
    if (notesPresent)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto at = (size_t) ((clock + i) & ringMask);
            newestRing[at] = notes->newest[i];
            countRing[at] = notes->counts[i];
            std::memcpy (&notesRing[at * 16], notes->notes + 16 * i, 16 * sizeof (float));
        }
    }
    // Without beat positions every entry gets zero flags and beat 0, but still its host sample.
    const auto valid = context.hasBeatPositions() ? (std::uint8_t) context.flags : (std::uint8_t) 0;
    for (int i = 0; i < count; ++i)
    {
        auto& entry = hostRing[(size_t) ((clock + i) & ringMask)];
        entry.beat = context.hasBeatPositions() ? context.beatPositions[i] : 0.0;
        entry.sample = context.hostSamplePosition + i;
        entry.valid = valid;
    }

    // 2. The effects in slot order. A new order while sound plays would
    // step every effect's input at once, and the delay and the reverb would
    // keep the step in their tails: the whole path fades out under the old
    // order and in under the new one, each link between two effects taking
    // the same gain, so that what any effect records passes through silence.
    const int wanted = orderCode (order.load());
    // When no effect is on and none records a tail, a changed order needs no fade, so the fade is
    // reset instead of played, as long as it is not mid-fade.
    if (wanted != reorderFade.mode() && reorderFade.steady (reorderFade.mode()) && ! anySounding())
        reorderFade.reset(); // every effect an identity or a plain delay: nothing to fade
    for (int s = 0; s < count;)
    {
        int n = count - s;
        const float* gains = nullptr;
        if (reorderFade.steady (wanted))
            reorderFade.take (wanted);
        else
        {
            // During a fade the block is cut into the runs the fade plans, each with per-sample
            // gains; in steady state the rest of the block runs in one pass.
            n = reorderFade.plan (wanted, reorderGains.data(), n);
            gains = reorderGains.data();
        }
        // Runs under the order the fade is currently in, which may still be the old one.
        runSlots (slotsOf (reorderFade.mode()), left, right, context, s, n, count, gains);
        s += n;
    }

    // The clock advances by the processed count, so the next feed() stamps at the following
    // sample.
    clock += count;
}

bool Chain::anySounding() const noexcept
{
    const int switches[effectCount] { param::htOn, param::trOn, param::chOn, param::flOn, param::dlOn, param::rvOn };
    for (int effect = 0; effect < effectCount; ++effect)
        if (views[(size_t) effect].set.isOn (switches[effect]))
            return true;
    return recordsTails();
}

void Chain::runSlots (const ChainOrder::Slots& slots, float* left, float* right, const Context& context,
                      int from, int count, int blockCount, const float* gains) noexcept
{
    if (gains != nullptr)
        applyGains (left + from, right + from, gains, count);
    const int end = from + count;
    int latencyInFront = 0;
    for (int effect : slots)
    {
        const int own = ownLatency (effect);
        // behind is how far back in chain time this effect's input lies: the latency in front plus
        // its own; with 256 in front and 32 of its own, it reads 288 samples back.
        const int behind = latencyInFront + own;
        auto& view = views[(size_t) effect];

        // More than changeRingSize unapplied changes means the oldest were overwritten; the view
        // copies current outright and skips them.
        if (changeCount - view.applied > (std::uint64_t) changeRingSize)
        {
            for (int i = 0; i < param::count; ++i)
                view.slots[(size_t) i].store (current.slots[(size_t) i].load (std::memory_order_relaxed), std::memory_order_relaxed);
            view.applied = changeCount;
        }

        // Modulation is silent for this effect only if zeros cover every sample it reads in this
        // block, back to behind samples before.
        const bool modulationSilent = zeroRun >= (std::int64_t) behind + blockCount;
        int s = from;
        while (s < end)
        {
            // Changes stamped at or before the input time of sample s are applied before it runs.
            const std::int64_t inputTime = clock + s - behind;
            while (view.applied < changeCount)
            {
                const auto& change = changes[(size_t) (view.applied % changeRingSize)];
                if (change.time > inputTime)
                    break;
                view.slots[(size_t) change.index].store (change.value, std::memory_order_relaxed);
                ++view.applied;
            }

            int runEnd = end;
            // The run stops where the next pending change takes effect: with input time 1000 and a
            // change stamped 1040, at most 40 samples run.
            if (view.applied < changeCount)
            {
                const auto until = changes[(size_t) (view.applied % changeRingSize)].time - inputTime;
                runEnd = (int) std::min<std::int64_t> (end, s + until);
            }

            const Modulation* record = &silentModulation;
            if (! modulationSilent)
            {
                record = &modulationRing[(size_t) (inputTime & ringMask)];
                // The run also ends where this effect's modulation slice changes, so each call
                // sees one constant record.
                for (int k = s + 1; k < runEnd; ++k)
                    if (! sameModulation (*record, modulationRing[(size_t) ((inputTime + k - s) & ringMask)], effect))
                    {
                        runEnd = k;
                        break;
                    }
            }

            runEffect (effect, left, right, context, s, runEnd - s, latencyInFront, view.set, *record);
            s = runEnd;
        }
        latencyInFront += own;
        if (gains != nullptr)
            applyGains (left + from, right + from, gains, count);
    }
}

void Chain::runEffect (int effect, float* left, float* right, const Context& context, int from, int count,
                       int latencyInFront, const Parameters& view, const Modulation& modulation) noexcept
{
    Context run = context;
    if (run.beatPositions != nullptr)
        run.beatPositions += from;
    // The run's context is shifted to its first sample: chain time, offset, host position and beat
    // pointer.
    run.chainTime = clock + from;
    run.offset = from;
    run.hostSamplePosition = context.hostSamplePosition + from;
    run.latency = latencyInFront;
    run.beatRing = hostRing.data();
    run.beatRingMask = ringMask;

    if (notesPresent)
    {
        // The notes at each sample's input time, the effect's own look-ahead included.
        const std::int64_t first = clock + from - latencyInFront - ownLatency (effect);
        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) ((first + k) & ringMask);
            runNewest[(size_t) k] = newestRing[at];
            runCounts[(size_t) k] = countRing[at];
            std::memcpy (&runNotes[(size_t) k * 16], &notesRing[at * 16], 16 * sizeof (float));
        }
        run.newestNotes = runNewest.data();
        run.noteCounts = runCounts.data();
        run.notesPerSample = runNotes.data();
    }
    else
    {
        // Without stored notes, the caller's arrays are only shifted to the run's first sample.
        if (run.newestNotes != nullptr) run.newestNotes += from;
        if (run.noteCounts != nullptr) run.noteCounts += from;
        if (run.notesPerSample != nullptr) run.notesPerSample += 16 * from;
    }

    float* l = left + from;
    float* r = right + from;
    switch (effect)
    {
        case harmonicTremolo: units.ht.process (l, r, count, run, view, modulation); break;
        case tremolo:         units.tr.process (l, r, count, run, view, modulation); break;
        case chorus:          units.ch.process (l, r, count, run, view, modulation); break;
        case flanger:         units.fl.process (l, r, count, run, view, modulation); break;
        case delay:           units.dl.process (l, r, count, run, view, modulation); break;
        case reverb:          units.rv.process (l, r, count, run, view, modulation); break;
        default: break;
    }
}
} // namespace qv::fx

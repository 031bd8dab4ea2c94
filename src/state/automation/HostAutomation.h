#pragma once

#include "state/automation/OwnParameterWrites.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv
{
namespace hostautomation
{
/** One automation point from a host: its sample offset in the coming block
    and the parameter's 0..1 value there. */
struct TimedPoint
{
    int sample = 0;
    float value = 0.0f;
};

/** How the points of one batch follow each other. A VST3 host's queue of
    points is a line drawn through them: the value moves from one point to
    the next sample by sample. An LV2 host's patch:Set is a value that holds
    from its frame on: nothing moves before it, and of several at one frame
    the last one holds. */
enum class Joining
{
    lines,
    steps
};

/** What a host adapter calls, on the audio thread between two blocks, to
    hand the processor one parameter's timed points for the coming block.
    False when the batch was refused whole: the adapter then applies the
    last point itself, as it would without timed automation. */
class Receiver
{
public:
    virtual ~Receiver() = default;
    virtual bool hostParameterPoints (juce::AudioProcessorParameter& parameter,
                                      const TimedPoint* points, int count,
                                      Joining joining = Joining::lines) = 0;

    /** What an adapter that plays one of the host's blocks in spans (each a
        block of the processor) calls right before each span's block but the
        last: the points handed over for it that lie past its end play in the
        spans after it, and the points handed over for those spans go on
        from the ones before, as in one block. Lasts that one block. */
    virtual void hostBlockGoesOnAfterThis() = 0;

    /** How many more points the processor takes for the coming block: an
        adapter whose block holds more plays it in spans that each fit. */
    virtual int hostPointRoom() const = 0;
};
} // namespace hostautomation

/** Host automation: a host's timed points become straight-line segments,
    and during the block each parameter is written at sub-block starts on an
    8-sample grid of the host's sample position, with the line's value at the
    middle of the span the write will hold. The block loop ends a sub-block
    just before the first sample where a queued value would change, so the
    automation is sample-accurate without a parameter write per sample, and a
    flat line writes nothing.

    Finding that sample is linear in the block: each group (one batch of
    points) keeps how far it has been scanned and the change it found there,
    and the scan jumps from one update point (segment start, segment end,
    grid step) to the next instead of walking every sample. The cache holds
    while the parameter's last applied value stays; a write starts the scan
    again just after it.

    The same object watches every parameter's engine value, so the block loop
    can tell sounding voices to refresh their settings after any change, and
    re-seeds a parameter's line when someone other than the audio thread
    (editor, host, preset, state restore) moved it: qv::settingOwnParameter
    marks the audio thread's own writes.

    Everything but the listener callback runs on the audio thread; the
    listener only sets atomic flags. No allocation once attached, unless a
    block brings more batches than there are parameters. */
class HostAutomation : public juce::AudioProcessorParameter::Listener
{
public:
    /** The segment covers samples from + 1 .. to; its line runs from
        fromValue at `from` to toValue at `to`. */
    struct Segment
    {
        int from = 0;
        int to = 0;
        double fromValue = 0.0;
        double toValue = 0.0;
    };

    /** The segments of one batch, and where the block loop stands in them. */
    struct Group
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        int index = 0;
        size_t first = 0;
        size_t count = 0;

        size_t current = 0;       ///< first segment not yet behind the sub-block start
        int scannedTo = 0;        ///< samples before this were examined for a change
        int changeAt = -1;        ///< the change found by the scan, or -1
        float scannedAgainst = 0; ///< the last applied value the scan compared with
    };

    static constexpr int segmentRoom = 16384;
    /** A point further into the future than this many samples is taken as this far. */
    static constexpr int farthestPoint = 1 << 30;

    HostAutomation() = default;
    ~HostAutomation() override;

    /** Sizes every per-parameter list, registers as listener of every
        parameter and records each one's engine value. Call once. */
    void attach (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                 juce::AudioProcessorValueTreeState& tree);

    /** Restarts the running sample count and sizes the timeline-jump list
        for blocks of up to max(8192, maximumBlockLength) samples. */
    void prepare (int maximumBlockLength);

    /** Queues one parameter's points for the coming block (audio thread).
        Dropped whole when empty, for a parameter not attached, or when the
        queue would pass 16384 segments; points that are not finite are
        skipped and values are held to 0..1. False when the batch was dropped.
        Steps hold the value before each point up to the sample before it,
        and points at one sample (or going back in time) leave the last. */
    bool add (juce::AudioProcessorParameter& parameter, const hostautomation::TimedPoint* points, int count,
              hostautomation::Joining joining = hostautomation::Joining::lines);

    /** A parameter's engine value by its kind: the exact value, the real
        value, a rounded index or step, 0 or 1 for a toggle. */
    static float engineNumber (const juce::AudioProcessorParameter& parameter);

    //==============================================================================
    // The block loop's calls, on the audio thread.

    /** hostPositions: the block's per-sample host sample positions, or null
        when the block does not fit them; followsHost: the host-following
        clock runs after the block's tempo step. */
    void beginBlock (const std::int64_t* hostPositions, int blockLength, bool followsHost) noexcept;

    /** Writes the values due at sub-block start s that differ from the ones
        last written. */
    void applyDue (int start) noexcept;

    /** The sub-block end: end, or earlier at the first sample after start
        where a queued value would change. */
    int nextChange (int start, int end) noexcept;

    /** Whether some parameter's engine value changed since the last call. */
    bool takeEngineChanges() noexcept;

    /** Drops the block's points (those not yet due are lost) and advances
        the running sample count; after keepPointsPastBlock, the segments
        that reach past the block are kept instead, counted from the next
        block's start. */
    void endBlock (int blockLength) noexcept;

    /** The coming block is not the last of a host's block that the wrapper
        plays in spans, and the points queued for it are the whole host
        block's: those past this block belong to the spans after it. Lasts
        one block (until endBlock); prepare clears it. */
    void keepPointsPastBlock() noexcept { keepPastBlock = true; }

    bool hasQueuedPoints() const noexcept { return ! groups.empty(); }
    /** How many more points add takes before the coming block. */
    int pointRoom() const noexcept { return segmentRoom - (int) segments.size(); }
    std::int64_t getSampleCount() const noexcept { return sampleCount; }

    /** Update points examined by nextChange since construction: the
        measure that its work stays linear in the block. */
    std::uint64_t getScanSteps() const noexcept { return scanSteps; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:
    std::int64_t positionOf (int sample) const noexcept;
    bool onGrid (int sample) const noexcept;
    int nextGridAfter (int sample) const noexcept;
    bool isUpdatePoint (const Segment& segment, int sample) const noexcept;
    float valueDue (const Segment& segment, int sample) const noexcept;
    int scanForChange (Group& group, int from, int end) noexcept;

    std::vector<Segment> segments;
    std::vector<Group> groups;
    std::vector<float> lastQueued;
    std::vector<float> lastApplied;
    std::vector<std::uint8_t> seeded;
    std::unique_ptr<std::atomic<bool>[]> changedByOthers;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> changed;
    std::atomic<bool> anyChanged { false };
    std::vector<float> engineValues;
    std::vector<std::atomic<float>*> rawValues;

    // Per parameter, the running sample of the last point queued, and the
    // running sample count where the host's current block began: a span
    // after the first of a host's block draws each line on from the points
    // before it.
    std::vector<std::int64_t> lastQueuedAt;
    std::int64_t hostBlockStart = 0;

    std::int64_t blockStart = 0;
    std::int64_t sampleCount = 0;
    bool useHostPositions = false;
    const std::int64_t* hostPositions = nullptr;
    int blockLength = 0;
    bool keepPastBlock = false;

    // Samples k (1 <= k < blockLength) where the host position does not
    // follow the one before: a grid step can fall on them.
    std::vector<int> jumps;
    std::uint64_t scanSteps = 0;
};
} // namespace qv

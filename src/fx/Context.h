#pragma once

#include <array>
#include <cstdint>

namespace qv::fx
{
/** One sample of the chain's host-position ring: where the host's timeline
    stood when that sample entered the chain. */
struct HostPosition
{
    double beat = 0.0;               // quarter notes
    std::int64_t sample = 0;         // host sample position
    std::uint8_t valid = 0;          // the context's flags when it had beat positions, else 0
};

/** What an effect knows about time, tempo and the held notes for the samples
    it processes. The processor fills one per sub-block; the chain hands each
    effect a copy for each run, moved to the run's first sample and carrying
    the latency of the effects in front of it, so that an effect's "input
    time" lines up with what the player did when that audio was made. */
struct Context
{
    static constexpr int transportRunning = 1; // flags bit 0: the host's transport drives the timeline

    double sampleRate = 48000.0;
    const double* beatPositions = nullptr; // one per sample (quarter notes), or null
    double tempo = 120.0;                  // BPM in use
    float newestNote = 0.0f;               // Hz, 0 when none
    std::array<float, 16> heldNotes {};    // Hz
    int heldNoteCount = 0;
    int latency = 0;                       // look-ahead of the effects in front of the reader
    std::int64_t chainTime = 0;            // chain clock at the first sample
    int offset = 0;                        // first sample's offset in the processor's sub-block
    int flags = 0;
    std::int64_t hostSamplePosition = 0;   // of the first sample
    const HostPosition* beatRing = nullptr; // the chain's host-position ring (chain time & mask)
    int beatRingMask = 0;

    // Per sample, null unless the chain has notes: newest note (Hz), held
    // count, and 16 held notes per sample.
    const float* newestNotes = nullptr;
    const std::uint8_t* noteCounts = nullptr;
    const float* notesPerSample = nullptr;

    bool hasBeatPositions() const noexcept { return beatPositions != nullptr; }
    bool isTransportRunning() const noexcept { return (flags & transportRunning) != 0; }

    /** The beat position at sample i of this context, seen at the effect's
        input time: what the timeline said when that audio entered the chain. */
    double beatAt (int i) const noexcept
    {
        if (latency != 0 && beatRing != nullptr)
            if (const auto& entry = ringEntry (i); entry.valid != 0)
                return entry.beat;
        const double now = beatPositions != nullptr ? beatPositions[i] : 0.0;
        return now - tempo * latency / 60.0 / sampleRate;
    }

    /** The host sample position at sample i, seen at the effect's input time. */
    std::int64_t hostSampleAt (int i) const noexcept
    {
        if (latency != 0 && beatRing != nullptr)
            if (const auto& entry = ringEntry (i); entry.valid != 0)
                return entry.sample;
        return hostSamplePosition + i - latency;
    }

    /** The newest held note (Hz, 0 when none) at sample i. */
    float newestNoteAt (int i) const noexcept
    {
        return newestNotes != nullptr ? newestNotes[i] : newestNote;
    }

    /** The held notes at sample i (Hz) and their count. */
    const float* heldNotesAt (int i) const noexcept
    {
        return notesPerSample != nullptr ? notesPerSample + 16 * i : heldNotes.data();
    }

    int heldNoteCountAt (int i) const noexcept
    {
        return noteCounts != nullptr ? (int) noteCounts[i] : heldNoteCount;
    }

private:
    const HostPosition& ringEntry (int i) const noexcept
    {
        return beatRing[(chainTime + i - latency) & beatRingMask];
    }
};
} // namespace qv::fx

#pragma once

#include "fx/parts/RingReach.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::fx::reverb
{
/** Eight comb resonators that make the room ring at the held notes.

    Each is a delay loop one period long with a one-pole low-pass inside it
    (its delay is taken off the line, so the loop stays in tune) and a loop
    gain that decays in the reverb's mid decay time. Held notes claim
    resonators: a note keeps the one already tuned to it, otherwise takes
    the quietest free one; a ninth note finds none and is skipped. A
    resonator that is no longer claimed keeps its tuning and rings out. */
class Resonators
{
public:
    static constexpr int count = 8;

    struct Design
    {
        bool tuneNotes = false;
        bool freeze = false;
        float damping = 1.0f;  // the in-loop low-pass coefficient, 0.3..1
        double midDecay = 1.0; // seconds
    };

    void prepare (double sampleRate);
    void clear() noexcept;

    /** Works out every resonator's delay and gains for this run. */
    void design (const Design&) noexcept;

    /** Claims resonators for the held notes (Hz) when they differ from the
        notes last claimed for; retuned resonators are redesigned. */
    void claim (const float* notes, int noteCount) noexcept;

    /** One sample of input x; adds the even resonators to even, the odd ones to odd. */
    void process (float x, float& even, float& odd) noexcept;

    bool anyActive() const noexcept { return activeCount > 0; }
    double frequency (int k) const noexcept { return slots[(size_t) k].frequency; }
    float level (int k) const noexcept { return slots[(size_t) k].envelope; }

private:
    struct Slot
    {
        double frequency = 0.0; // Hz, 0 while free
        float state = 0.0f;
        float envelope = 0.0f;
        bool claimed = false;
        bool active = false;
        bool designed = false;
        double delay = 0.0;
        float loopGain = 0.0f;
        float inputGain = 0.0f;
        float damping = 1.0f;
    };

    void designSlot (Slot&) const noexcept;
    bool fed (const Slot& slot) const noexcept { return current.tuneNotes && slot.claimed; }

    double sampleRate = 48000.0;
    float envelopeDecay = 0.0f;
    Design current;
    std::array<Slot, count> slots {};
    std::vector<float> rings; // count rings of (mask + 1) samples
    int mask = 0;
    int write_ = 0;
    RingReach reach;
    int activeCount = 0;
    std::array<float, 16> claimedNotes {};
    int claimedNoteCount = -1;
};
} // namespace qv::fx::reverb

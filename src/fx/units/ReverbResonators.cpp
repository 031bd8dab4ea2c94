/*
 * Runs eight comb resonators over one block of rings sharing a single write index. A run redesigns
 * the loops through design, and claim retunes slots to the held notes and redesigns every slot.
 * Each sample, process then reads, filters and feeds back every active slot. A peak envelope per
 * slot decides when an unfed resonator has rung out and stops costing work.
 */
#include "fx/units/ReverbResonators.h"

#include "dsp/Primitives.h"
#include "fx/parts/DelayLine.h"
#include "fx/parts/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace qv::fx::reverb
{
void Resonators::prepare (double fs)
{
    sampleRate = fs;
    envelopeDecay = (float) dsp::onePolePole (0.05, fs);
    int length = 1;
    // The ring must hold one period of the lowest claimable note, 20 Hz, plus margin: at 48 kHz,
    // 2400 + 12 rounds up to 4096, so the mask wraps indices.
    while (length < (int) (fs / 20.0) + 12)
        length <<= 1;
    mask = length - 1;
    reach.size (rings, (size_t) (length * count), write_);
    clear();
}

void Resonators::clear() noexcept
{
    reach.clear (rings, mask + 1, write_);
    slots.fill ({});
    activeCount = 0;
    claimedNoteCount = -1;
}

void Resonators::designSlot (Slot& slot) const noexcept
{
    slot.designed = true;
    // A slot stays live while fed or while its envelope is at least 1e-6; frequency 0 marks a slot
    // never claimed.
    slot.active = slot.frequency > 0.0 && (fed (slot) || slot.envelope >= 1.0e-6f);
    if (! slot.active)
        return;
    const double period = sampleRate / slot.frequency;
    if (current.freeze)
    {
        slot.damping = 1.0f;
        slot.delay = period - 1.0;
        slot.loopGain = 1.0f;
        slot.inputGain = 0.0f;
        return;
    }
    const double c = current.damping;
    slot.damping = (float) c;
    // The one-pole's own delay at low frequencies, (1 - c) / c, comes off the line.
    slot.delay = period - 1.0 - (1.0 - c) / c;
    const double g = std::pow (10.0, -3.0 * period / (sampleRate * current.midDecay));
    slot.loopGain = (float) g;
    // Only a held note's resonator is fed: a released one rings out.
    slot.inputGain = fed (slot) ? (float) std::sqrt (2.0 * (1.0 - g)) : 0.0f;
}

void Resonators::design (const Design& settings) noexcept
{
    const bool same = settings.tuneNotes == current.tuneNotes && settings.freeze == current.freeze
                      && settings.damping == current.damping && settings.midDecay == current.midDecay;
    current = settings;
    activeCount = 0;
    for (auto& slot : slots)
    {
        // With unchanged settings a slot's delay and gains still hold, so active can only turn
        // false here, never true.
        if (same && slot.designed)
        {
            // Same settings: only a resonator that has rung out drops out.
            slot.active = slot.active && (fed (slot) || slot.envelope >= 1.0e-6f);
        }
        else
            designSlot (slot);
        activeCount += slot.active ? 1 : 0;
    }
}

void Resonators::claim (const float* notes, int noteCount) noexcept
{
    noteCount = std::clamp (noteCount, 0, (int) claimedNotes.size());
    // Starting claimedNoteCount at −1 makes the first call after clear always claim.
    if (noteCount == claimedNoteCount && std::equal (notes, notes + noteCount, claimedNotes.begin()))
        return;
    std::copy (notes, notes + noteCount, claimedNotes.begin());
    claimedNoteCount = noteCount;

    for (auto& slot : slots)
        slot.claimed = false;
    for (int n = 0; n < noteCount; ++n)
    {
        const double note = notes[n];
        if (! (note > 0.0))
            continue;
        Slot* chosen = nullptr;
        for (auto& slot : slots)
            if (slot.frequency > 0.0 && std::abs (slot.frequency / note - 1.0) < 5.0e-4)
            {
                chosen = &slot;
                break;
            }
        if (chosen == nullptr)
        {
            // Otherwise the quietest unclaimed slot is retuned, cutting short whatever it still
            // held.
            for (auto& slot : slots)
                if (! slot.claimed && (chosen == nullptr || slot.envelope < chosen->envelope))
                    chosen = &slot;
            if (chosen == nullptr)
                continue; // all eight are taken: this note is skipped
            chosen->frequency = std::clamp (note, 20.0, sampleRate / 4.0);
        }
        chosen->claimed = true;
    }

    activeCount = 0;
    for (auto& slot : slots)
    {
        designSlot (slot);
        activeCount += slot.active ? 1 : 0;
    }
}

void Resonators::process (float x, float& even, float& odd) noexcept
{
    for (size_t k = 0; k < (size_t) count; ++k)
    {
        auto& slot = slots[k];
        if (! slot.active)
            continue;
        float* ring = rings.data() + k * (size_t) (mask + 1);
        const float r = readDelay (ring, mask, write_, slot.delay);
        slot.state += slot.damping * (r - slot.state);
        const float y = slot.loopGain * slot.state;
        ring[write_] = softClip (x * slot.inputGain + y);
        slot.envelope = std::max (std::abs (y), slot.envelope * envelopeDecay);
        (k % 2 == 0 ? even : odd) += y;
    }
    // All rings advance together, so one write index serves every slot.
    write_ = (write_ + 1) & mask;
    reach.advanced (write_);
}
} // namespace qv::fx::reverb

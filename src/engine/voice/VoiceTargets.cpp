/*
 * Carries the note handler's requests to the allocator. Note, channel, held and sustained state go
 * into the allocator's records, start and release go to its voices, and voice taking goes through
 * its scratch list.
 */
#include "engine/voice/VoiceTargets.h"

bool VoiceTargets::isSounding (int voice) const
{
    const auto& v = allocator.voice ((size_t) voice);
    // A stolen voice can still be active, but it no longer counts as sounding.
    return v.isActive() && ! v.isStolen();
}

void VoiceTargets::setHeld (int voice, bool held, bool sustained)
{
    auto& record = allocator.record ((size_t) voice);
    record.held = held;
    record.sustained = sustained;
}

void VoiceTargets::claim (int voice, int note, int channel, float spread, std::uint64_t startOrder)
{
    auto& record = allocator.record ((size_t) voice);
    record.note = note;
    record.channel = channel;
    // A fresh claim is held and not sustained, whatever the voice's record held before.
    record.held = true;
    record.sustained = false;
    record.spread = spread;
    record.startOrder = startOrder;
}

void VoiceTargets::takeVoices (int count, std::vector<int>& out)
{
    // The allocator fills its own scratch list; the indices are then copied out as ints.
    auto& taken = allocator.scratchVoicesA;
    allocator.takeVoices (count, taken);
    out.clear();
    for (auto index : taken)
        out.push_back ((int) index);
}

void VoiceTargets::start (int voice, const qv::VoiceStart& record)
{
    allocator.voice ((size_t) voice).start (record);
}

void VoiceTargets::release (int voice)
{
    allocator.voice ((size_t) voice).release();
}

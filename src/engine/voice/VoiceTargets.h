/*
 * Adapts the allocator of string voices to the NoteTargets interface the note handler plays
 * through. Voice indices are ints on the handler's side and size_t on the allocator's. Every call
 * goes straight to the allocator's records or voices. Only a reference is held, so the allocator
 * must outlive this object.
 */
#pragma once

#include "engine/voice/NoteHandler.h"
#include "engine/voice/StringVoice.h"
#include "engine/voice/VoiceAllocator.h"

/** The note handler's view of the instrument's voices: the string voices
    and the allocator's records, claims and steals. */
class VoiceTargets : public qv::NoteTargets
{
public:
    explicit VoiceTargets (qv::VoiceAllocator<StringVoice>& allocatorToUse) : allocator (allocatorToUse) {}

    int numVoices() const override { return allocator.numVoices(); }
    bool isSounding (int voice) const override;
    int noteOf (int voice) const override { return allocator.record ((size_t) voice).note; }
    int channelOf (int voice) const override { return allocator.record ((size_t) voice).channel; }
    bool isHeld (int voice) const override { return allocator.record ((size_t) voice).held; }
    bool isSustained (int voice) const override { return allocator.record ((size_t) voice).sustained; }
    void setHeld (int voice, bool held, bool sustained) override;
    void claim (int voice, int note, int channel, float spread, std::uint64_t startOrder) override;
    void takeVoices (int count, std::vector<int>& out) override;
    void start (int voice, const qv::VoiceStart& record) override;
    void release (int voice) override;

private:
    /* Not owned; in VoiceBank it is the bank's own allocator, declared before the targets that
       bind to it. */
    qv::VoiceAllocator<StringVoice>& allocator;
};

#pragma once

#include "engine/voice/MidiControllerState.h"
#include "engine/voice/VoiceAllocator.h"

#include <cstdint>
#include <vector>

namespace qv
{
/** What the note handler needs from the voices and their allocator. The
    processor implements it over its voices; tests implement it with plain
    records. Voice indices run from 0 to numVoices() - 1. */
class NoteTargets
{
public:
    virtual ~NoteTargets() = default;

    virtual int numVoices() const = 0;
    /** Active and not stolen. */
    virtual bool isSounding (int voice) const = 0;

    virtual int noteOf (int voice) const = 0;
    virtual int channelOf (int voice) const = 0;
    virtual bool isHeld (int voice) const = 0;
    virtual bool isSustained (int voice) const = 0;
    virtual void setHeld (int voice, bool held, bool sustained) = 0;
    /** Writes the allocation record of a voice the handler is starting. */
    virtual void claim (int voice, int note, int channel, float spread, std::uint64_t startOrder) = 0;

    /** Claims exactly count voices into out, stealing when needed, or none. */
    virtual void takeVoices (int count, std::vector<int>& out) = 0;
    virtual void start (int voice, const VoiceStart&) = 0;
    /** Lets a sounding voice ring out: releasing, envelopes to their release. */
    virtual void release (int voice) = 0;
};

/** Turns MIDI messages into voice actions and performance values.

    Poly mode gives each note its own voices (a repeated note is re-plucked
    on the same strings or given new ones, by the re-strike setting); Mono
    and Legato keep a stack of held keys and play its top on one set of
    voices, gliding between notes, with Legato leaving the envelopes and the
    exciter alone while a key is already held. Every note takes one voice per
    unison copy, all of them or none. Under MPE (lower zone) channel 1 is the
    master and channels 2 to 16 carry each note's own bend, pressure and
    slide.

    Lists are emptied without giving back their storage, so after they have
    reached working size (128 keys, all voices) the handler never allocates. */
class NoteHandler
{
public:
    enum VoiceMode { poly = 0, mono = 1, legato = 2 };

    struct Settings
    {
        int voiceMode = poly;
        bool newVoice = false; // re-strike: new voices instead of re-exciting
        int unison = 1;        // 1..8 copies
        float glideSeconds = 0.0f;
        bool mpe = false;
    };

    NoteHandler();

    void setTargets (NoteTargets* targets) noexcept { voices = targets; }

    /** Empties the lists, zeroes the performance values, lifts the pedal. */
    void reset() noexcept;

    /** Takes the settings of the next sub-block: a new voice mode forgets the
        held keys and the mono voices, a new MPE switch clears every bend,
        pressure and slide. */
    void applySettings (const Settings&) noexcept;

    /** Handles one message at a sample of the current sub-block. Returns true
        when the message was acted on (the voices' settings may have moved). */
    bool handle (const std::uint8_t* data, int size, int sampleOffset);

    MidiControllerState controllers;

    const std::vector<int>& getHeldKeys() const noexcept { return heldKeys; }
    std::uint64_t getStartCount() const noexcept { return startCounter; }

private:
    void noteOn (int note, int channel, float velocity, int offset);
    void noteOff (int note, int channel, int offset);
    void polyNoteOn (int note, int channel, float velocity, int offset);
    void monoNoteOn (int note, int channel, float velocity, int offset);
    void polyNoteOff (int note, int channel);
    void monoNoteOff (int note, int offset);
    void sustainPedal (bool down);
    void allNotesOff();

    void startCopies (const std::vector<int>& list, int note, int channel, float velocity,
                      bool keepString, bool legatoStart, float glide, int offset);
    void releaseVoice (int voice);
    void releaseAndClear (int voice);
    bool matches (int voice, int note, int channel) const;
    bool allMonoVoicesSounding() const;
    void forgetHeldKeys() noexcept;

    NoteTargets* voices = nullptr;
    Settings settings;

    std::vector<int> heldKeys;
    std::vector<int> monoVoices;
    std::vector<int> matchList;
    int lastMonoChannel = 1;
    float lastMonoVelocity = 1.0f;
    std::uint64_t startCounter = 0;
};
} // namespace qv

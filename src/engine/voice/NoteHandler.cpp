/*
 * Turns decoded channel messages into voice actions and controller values. Poly notes look for
 * sounding voices that match the note, and under MPE also the channel; they re-excite those voices
 * or release them and take fresh ones. Mono and Legato keep a stack of held keys in heldKeys and
 * play its top on one set of voices kept in monoVoices. A held sustain pedal marks voices as
 * sustained instead of releasing them, and lifting it releases them. Until setTargets gives a
 * target, note messages only update the key stack and controller messages only update the
 * controller values.
 */
#include "engine/voice/NoteHandler.h"

#include "engine/voice/ChannelMessage.h"

#include <algorithm>
#include <cmath>

namespace qv
{
namespace
{
constexpr int maxKeys = 128;
constexpr int maxVoiceLists = 64;

// The top bit is masked and the result scaled so that 127 gives 1.0 and 64 gives about 0.504.
float sevenBit (std::uint8_t value) noexcept { return (float) (value & 0x7F) / 127.0f; }
} // namespace

NoteHandler::NoteHandler()
{
    // Reserving working sizes up front means later push_back calls on the audio thread do not
    // reallocate.
    heldKeys.reserve (maxKeys);
    monoVoices.reserve (maxVoiceLists);
    matchList.reserve (maxVoiceLists);
}

void NoteHandler::reset() noexcept
{
    heldKeys.clear();
    monoVoices.clear();
    matchList.clear();
    // Assigning {} also clears mpeActive, so the next line restores the MPE switch from the
    // current settings.
    controllers = {};
    controllers.mpeActive = settings.mpe;
    lastMonoChannel = 1;
    lastMonoVelocity = 1.0f;
}

void NoteHandler::forgetHeldKeys() noexcept
{
    heldKeys.clear();
    monoVoices.clear();
}

void NoteHandler::applySettings (const Settings& next) noexcept
{
    if (next.voiceMode != settings.voiceMode)
        forgetHeldKeys();
    // The new switch is compared with the live controller flag rather than the old settings, so
    // any change clears every per-channel value before the new mode reads it.
    if (next.mpe != controllers.mpeActive)
    {
        controllers.clearExpression();
        controllers.mpeActive = next.mpe;
    }
    settings = next;
    // Out-of-range unison counts are clamped: 0 becomes 1 and 12 becomes 8.
    settings.unison = std::clamp (settings.unison, 1, 8);
}

bool NoteHandler::handle (const std::uint8_t* data, int size, int sampleOffset)
{
    const auto message = midi::ChannelMessage::decode (data, size);
    if (! message.isValid())
        return false;

    const int channel = message.channel;
    const int data1 = message.data1;
    const int data2 = message.data2;
    // Under MPE, channels 2 and up write their own bend, pressure and slide; channel 1, the
    // master, and every channel without MPE write the global values.
    const bool member = controllers.mpeActive && channel >= 2;

    switch (message.kind)
    {
        case 0x80:
            noteOff (data1, channel, sampleOffset);
            return true;

        case 0x90:
            // A note-on with velocity 0 is treated as a note-off, as MIDI allows.
            if (data2 == 0)
                noteOff (data1, channel, sampleOffset);
            else
                noteOn (data1, channel, sevenBit ((std::uint8_t) data2), sampleOffset);
            return true;

        case 0xA0:
            // Polyphonic key pressure is dropped while MPE is on; per-note pressure then comes
            // from channel pressure on the member channels.
            if (! controllers.mpeActive)
                controllers.keyPressure[(size_t) data1] = sevenBit ((std::uint8_t) data2);
            return true;

        case 0xB0:
            switch (data1)
            {
                case 1:
                    controllers.modWheel = sevenBit ((std::uint8_t) data2);
                    return true;
                case 64:
                    // Values 64 to 127 count as pedal down and 0 to 63 as up.
                    sustainPedal (data2 >= 64);
                    return true;
                case 74:
                    (member ? controllers.channels[(size_t) channel].slide : controllers.slide)
                        = sevenBit ((std::uint8_t) data2);
                    return true;
                case 120:
                case 123:
                    allNotesOff();
                    return true;
                default:
                    // Controllers that are not handled return false, so the caller knows that
                    // nothing changed.
                    return false;
            }

        case 0xD0:
            (member ? controllers.channels[(size_t) channel].pressure : controllers.channelPressure)
                = sevenBit ((std::uint8_t) data1);
            return true;

        case 0xE0:
        {
            // The 14-bit bend is MSB*128 + LSB, centred at 8192: 8192 gives 0, 16383 gives 1, and
            // 0 gives -8192/8191, which is clamped to -1.
            const float bend = std::clamp ((float) ((data2 * 128 + data1) - 8192) / 8191.0f, -1.0f, 1.0f);
            (member ? controllers.channels[(size_t) channel].bend : controllers.globalBend) = bend;
            return true;
        }

        default:
            return false;
    }
}

//==============================================================================
void NoteHandler::noteOn (int note, int channel, float velocity, int offset)
{
    if (settings.voiceMode == poly)
        polyNoteOn (note, channel, velocity, offset);
    else
        monoNoteOn (note, channel, velocity, offset);
}

void NoteHandler::noteOff (int note, int channel, int offset)
{
    // A key pressed before a voice-mode change is in no mono stack, yet its
    // voices are still held: they must end with it, or they ring on forever.
    const bool inMonoStack = std::find (heldKeys.begin(), heldKeys.end(), note) != heldKeys.end();
    if (settings.voiceMode == poly || ! inMonoStack)
        polyNoteOff (note, channel);
    else
        monoNoteOff (note, offset);
}

bool NoteHandler::matches (int voice, int note, int channel) const
{
    // Without MPE the channel is ignored, so the same note on any channel matches.
    return voices->noteOf (voice) == note && (! controllers.mpeActive || voices->channelOf (voice) == channel);
}

void NoteHandler::releaseVoice (int voice)
{
    if (voices->isSounding (voice))
        voices->release (voice);
}

void NoteHandler::releaseAndClear (int voice)
{
    releaseVoice (voice);
    // The held and sustained flags are cleared as well, so a later note-off or pedal-up skips this
    // voice.
    voices->setHeld (voice, false, false);
}

void NoteHandler::startCopies (const std::vector<int>& list, int note, int channel, float velocity,
                               bool keepString, bool legatoStart, float glide, int offset)
{
    const int copies = (int) list.size();
    // Each copy is scaled by 1/sqrt(copies): with 4 copies each gets 0.5.
    const float gain = 1.0f / std::sqrt ((float) std::max (copies, 1));
    for (int i = 0; i < copies; ++i)
    {
        // Copies are spread evenly across -1..1: 3 copies give -1, 0 and 1, and a single copy
        // gives 0.
        const float spread = copies == 1 ? 0.0f : -1.0f + 2.0f * (float) i / (float) (copies - 1);
        const int voice = list[(size_t) i];
        // Each copy gets the next value of startCounter, so copies started later have a higher
        // start order.
        voices->claim (voice, note, channel, spread, ++startCounter);

        VoiceStart start;
        start.note = note;
        start.velocity = velocity;
        start.channel = channel;
        start.keepString = keepString;
        start.legato = legatoStart;
        start.glide = glide;
        start.spread = spread;
        start.gain = gain;
        start.sampleOffset = offset;
        voices->start (voice, start);
    }
}

void NoteHandler::polyNoteOn (int note, int channel, float velocity, int offset)
{
    if (voices == nullptr)
        return;

    const int count = voices->numVoices();
    matchList.clear();
    for (int v = 0; v < count; ++v)
        if (voices->isSounding (v) && matches (v, note, channel))
            matchList.push_back (v);

    // A repeated note is re-excited on its own strings only when re-strike is off and exactly
    // unison copies of it are still sounding.
    if (! settings.newVoice && (int) matchList.size() == settings.unison)
    {
        startCopies (matchList, note, channel, velocity, true, false, 0.0f, offset);
        return;
    }

    // Otherwise any partial set is released. takeVoices then refills matchList with exactly unison
    // voices or none, and none means the note does not play.
    for (int v : matchList)
        releaseAndClear (v);

    voices->takeVoices (settings.unison, matchList);
    if (! matchList.empty())
        startCopies (matchList, note, channel, velocity, false, false, 0.0f, offset);
}

bool NoteHandler::allMonoVoicesSounding() const
{
    for (int v : monoVoices)
        if (! voices->isSounding (v))
            return false;
    return true;
}

void NoteHandler::monoNoteOn (int note, int channel, float velocity, int offset)
{
    // This is read before the push, so Legato judges by the keys held before this one.
    const bool nothingHeld = heldKeys.empty();
    // A key pressed again is removed first, so it moves to the top instead of appearing twice.
    heldKeys.erase (std::remove (heldKeys.begin(), heldKeys.end(), note), heldKeys.end());
    heldKeys.push_back (note);

    if (voices != nullptr)
    {
        // The current set glides to the new note only while it is complete and every voice in it
        // still sounds; otherwise a fresh set is taken.
        if ((int) monoVoices.size() == settings.unison && allMonoVoicesSounding())
        {
            // The first key of a phrase re-triggers the envelopes and the exciter; only later keys
            // played while others are held go legato.
            const bool legatoStart = settings.voiceMode == legato && ! nothingHeld;
            startCopies (monoVoices, note, channel, velocity, true, legatoStart, settings.glideSeconds, offset);
        }
        else
        {
            for (int v : monoVoices)
                releaseAndClear (v);
            voices->takeVoices (settings.unison, monoVoices);
            startCopies (monoVoices, note, channel, velocity, false, false, 0.0f, offset);
        }
    }

    // These are kept so that a return to a lower held key replays with the latest channel and
    // velocity.
    lastMonoChannel = channel;
    lastMonoVelocity = velocity;
}

void NoteHandler::polyNoteOff (int note, int channel)
{
    if (voices == nullptr)
        return;

    const int count = voices->numVoices();
    for (int v = 0; v < count; ++v)
    {
        // Voices that are not held are skipped, so a second note-off for the same note does
        // nothing.
        if (! matches (v, note, channel) || ! voices->isHeld (v))
            continue;
        if (controllers.sustainDown)
        {
            voices->setHeld (v, false, true);
        }
        else
        {
            voices->setHeld (v, false, false);
            releaseVoice (v);
        }
    }
}

void NoteHandler::monoNoteOff (int note, int offset)
{
    if (heldKeys.empty())
        return;

    // The top is read before the removal: releasing a key below the top only takes it off the
    // stack.
    const int top = heldKeys.back();
    heldKeys.erase (std::remove (heldKeys.begin(), heldKeys.end(), note), heldKeys.end());
    if (note != top || voices == nullptr)
        return;

    // With keys still held, the voices glide back to the new top. For example, hold 60 then 64 and
    // release 64: the voices return to 60.
    if (! heldKeys.empty() && ! monoVoices.empty() && allMonoVoicesSounding())
    {
        startCopies (monoVoices, heldKeys.back(), lastMonoChannel, lastMonoVelocity, true,
                     settings.voiceMode == legato, settings.glideSeconds, offset);
        return;
    }

    for (int v : monoVoices)
    {
        if (controllers.sustainDown)
        {
            voices->setHeld (v, false, true);
        }
        else
        {
            voices->setHeld (v, false, false);
            releaseVoice (v);
        }
    }
}

void NoteHandler::sustainPedal (bool down)
{
    if (down)
    {
        controllers.sustainDown = true;
        return;
    }

    controllers.sustainDown = false;
    if (voices == nullptr)
        return;
    const int count = voices->numVoices();
    // Lifting the pedal releases only sustained voices; voices whose keys are still down keep
    // sounding.
    for (int v = 0; v < count; ++v)
        if (voices->isSustained (v))
            releaseAndClear (v);
}

void NoteHandler::allNotesOff()
{
    heldKeys.clear();
    if (voices == nullptr)
        return;
    const int count = voices->numVoices();
    // Every sounding voice is released whatever its held state, and the key stack is already
    // empty.
    for (int v = 0; v < count; ++v)
        if (voices->isSounding (v))
            releaseAndClear (v);
}
} // namespace qv

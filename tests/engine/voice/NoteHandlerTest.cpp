/*
 * Drives qv::NoteHandler with raw MIDI byte scripts and checks both what it asks of a voice pool
 * and what it stores in its controller state. RecordingVoices stands in for the pool: it hands out
 * free voices lowest index first and all or none, marks them active on start, and logs each start
 * and release as a short line that a test compares with an expected list. Steps mix MIDI messages
 * with settings changes, and run() feeds them in order. Tests that play notes call setTargets
 * before any message; the controller tests use a handler with no targets at all.
 */
#include <gtest/gtest.h>

#include "engine/voice/NoteHandler.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <string>
#include <vector>

namespace note_handler_test
{

namespace
{
/** Voices as plain records: a released voice keeps ringing (stays active),
    voices are taken lowest index first, all copies or none. Every action is
    logged as a short line. */
class RecordingVoices : public qv::NoteTargets
{
public:
    // Every voice starts inactive, not held, with note -1 and channel 1.
    explicit RecordingVoices (int count) : voices ((size_t) count) {}

    // One voice's state. active is set by start and only cleared by a test, so a voice that has
    // been released still counts as busy.
    struct Voice
    {
        // stolen is never set here, so isSounding follows active alone.
        bool active = false, stolen = false, releasing = false;
        int note = -1, channel = 1;
        bool held = false, sustained = false;
        float spread = 0.0f;
        // The last VoiceStart passed to start, read back by the unison test for spread, gain and
        // velocity.
        qv::VoiceStart lastStart;
    };

    int numVoices() const override { return (int) voices.size(); }
    // Stays true after release(), since release only sets releasing; a ringing voice is never
    // offered again by takeVoices.
    bool isSounding (int v) const override { return voices[(size_t) v].active && ! voices[(size_t) v].stolen; }
    int noteOf (int v) const override { return voices[(size_t) v].note; }
    int channelOf (int v) const override { return voices[(size_t) v].channel; }
    bool isHeld (int v) const override { return voices[(size_t) v].held; }
    bool isSustained (int v) const override { return voices[(size_t) v].sustained; }
    void setHeld (int v, bool held, bool sustained) override
    {
        voices[(size_t) v].held = held;
        voices[(size_t) v].sustained = sustained;
    }
    // claim marks the voice held and not sustained; the trailing 64-bit argument is ignored.
    void claim (int v, int note, int channel, float spread, std::uint64_t) override
    {
        auto& voice = voices[(size_t) v];
        voice.note = note;
        voice.channel = channel;
        voice.held = true;
        voice.sustained = false;
        voice.spread = spread;
    }
    // Scans from voice 0 and takes inactive voices only. With 46 voices and v0 released but still
    // active, a new note gets v1, as the "new voice" case expects.
    void takeVoices (int count, std::vector<int>& out) override
    {
        out.clear();
        for (int v = 0; v < numVoices() && (int) out.size() < count; ++v)
            if (! voices[(size_t) v].active)
                out.push_back (v);
        // All or none: if fewer than count are free, out is left empty, which is how the
        // too-few-voices test gets no start at all.
        if ((int) out.size() < count)
            out.clear();
    }
    // Marks the voice busy and records the start; the log line is built only when logging is on,
    // so the allocation test can turn it off.
    void start (int v, const qv::VoiceStart& s) override
    {
        auto& voice = voices[(size_t) v];
        voice.active = true;
        voice.releasing = false;
        voice.lastStart = s;
        if (! logging)
            return;
        std::string line = "start v" + std::to_string (v) + " n" + std::to_string (s.note);
        // keepString false is a fresh pluck; otherwise legato picks "legato" over "repluck". A
        // glide adds " glide" and a non-zero sample offset adds " @offset", e.g. "start v0 n60
        // pluck @37".
        line += ! s.keepString ? " pluck" : (s.legato ? " legato" : " repluck");
        if (s.glide > 0.0f)
            line += " glide";
        if (s.sampleOffset != 0)
            line += " @" + std::to_string (s.sampleOffset);
        log.push_back (line);
    }
    // Only flags the voice; it stays active, so its index is not reused until a test clears
    // active.
    void release (int v) override
    {
        voices[(size_t) v].releasing = true;
        if (logging)
            log.push_back ("release v" + std::to_string (v));
    }

    // Counts voices still held by a key or by the pedal; the script cases check this against
    // heldAtEnd.
    int heldCount() const
    {
        int n = 0;
        for (const auto& v : voices)
            n += (v.held || v.sustained) ? 1 : 0;
        return n;
    }

    std::vector<Voice> voices;
    std::vector<std::string> log;
    bool logging = true;
};

// One scripted action: a MIDI message at a sample offset, or a settings change when bytes is
// empty.
struct Step
{
    // An empty byte list is the marker for a settings step, which is why every MIDI step carries
    // at least one byte.
    std::vector<std::uint8_t> bytes; // empty: apply the settings below instead
    int offset = 0;
    qv::NoteHandler::Settings settings {};
};

// Channels count from 1, so channel 2 becomes status 0x91. Velocity 0 is sent as is; the handler
// reads that as a note-off.
Step on (int note, int channel = 1, int velocity = 100, int offset = 0)
{
    return { { (std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t) note, (std::uint8_t) velocity }, offset, {} };
}
Step off (int note, int channel = 1)
{
    return { { (std::uint8_t) (0x80 | (channel - 1)), (std::uint8_t) note, 0 }, 0, {} };
}
Step cc (int controller, int value, int channel = 1)
{
    return { { (std::uint8_t) (0xB0 | (channel - 1)), (std::uint8_t) controller, (std::uint8_t) value }, 0, {} };
}
// Offset 0 and no bytes: run() applies s in place of a message.
Step settingsStep (qv::NoteHandler::Settings s) { return { {}, 0, s }; }

qv::NoteHandler::Settings polySettings (int unison = 1, bool newVoice = false)
{
    qv::NoteHandler::Settings s;
    s.unison = unison;
    s.newVoice = newVoice;
    return s;
}
// Every mono and legato case glides over 0.05 s, which is why their replucks log " glide".
qv::NoteHandler::Settings monoSettings (int mode, bool mpe = false)
{
    qv::NoteHandler::Settings s;
    s.voiceMode = mode;
    s.glideSeconds = 0.05f;
    s.mpe = mpe;
    return s;
}

// Steps run strictly in order, so a settings change lands between exactly the messages it sits
// between in the script.
void run (qv::NoteHandler& handler, const std::vector<Step>& script)
{
    for (const auto& step : script)
    {
        if (step.bytes.empty())
            handler.applySettings (step.settings);
        else
            handler.handle (step.bytes.data(), (int) step.bytes.size(), step.offset);
    }
}

using Log = std::vector<std::string>;
} // namespace

// Each case scripts messages and settings from a fixed starting configuration and compares the
// whole voice log and the count of held voices at the end.
TEST (NoteHandler, ScriptsGiveTheExpectedVoiceActions)
{
    struct Case
    {
        const char* name;
        qv::NoteHandler::Settings settings;
        std::vector<Step> script;
        Log expected;
        int heldAtEnd;
    };
    // The two modes differ only in voiceMode; both keep the 0.05 s glide from monoSettings.
    const auto mono = monoSettings (qv::NoteHandler::mono);
    const auto legato = monoSettings (qv::NoteHandler::legato);
    auto mpe = polySettings();
    mpe.mpe = true;

    // Traced example: unison 2 takes v0 and v1 for key 60; after unison becomes 3 the same key
    // releases both and takes v2 to v4, since v0 and v1 still ring. That leaves three held, so
    // heldAtEnd is 3.
    const Case cases[] = {
        { "note-on starts at its sample", polySettings(), { on (60, 1, 100, 37) }, { "start v0 n60 pluck @37" }, 1 },
        { "velocity 0 is a note-off", polySettings(), { on (60), on (60, 1, 0) }, { "start v0 n60 pluck", "release v0" }, 0 },
        { "re-excite plucks the same string", polySettings(), { on (60), on (60) },
          { "start v0 n60 pluck", "start v0 n60 repluck" }, 1 },
        { "new voice lets the first ring out", polySettings (1, true), { on (60), on (60) },
          { "start v0 n60 pluck", "release v0", "start v1 n60 pluck" }, 1 },
        { "unison change on re-strike takes new voices", polySettings (2),
          { on (60), settingsStep (polySettings (3)), on (60) },
          { "start v0 n60 pluck", "start v1 n60 pluck", "release v0", "release v1",
            "start v2 n60 pluck", "start v3 n60 pluck", "start v4 n60 pluck" }, 3 },
        { "mono returns to the held note with a pluck", mono, { on (60), on (64), off (64), off (60) },
          { "start v0 n60 pluck", "start v0 n64 repluck glide", "start v0 n60 repluck glide", "release v0" }, 0 },
        { "legato glides without a pluck", legato, { on (60), on (64), off (64), off (60) },
          { "start v0 n60 pluck", "start v0 n64 legato glide", "start v0 n60 legato glide", "release v0" }, 0 },
        { "legato phrase starts with a pluck", legato, { on (60), off (60), on (62) },
          { "start v0 n60 pluck", "release v0", "start v0 n62 repluck glide" }, 1 },
        { "mono: releasing a lower key changes nothing", mono, { on (60), on (64), off (60) },
          { "start v0 n60 pluck", "start v0 n64 repluck glide" }, 1 },
        { "sustain holds until the pedal lifts", polySettings(), { cc (64, 127), on (60), off (60), cc (64, 0) },
          { "start v0 n60 pluck", "release v0" }, 0 },
        { "sustain in mono holds the last note", mono, { cc (64, 100), on (60), off (60), cc (64, 10) },
          { "start v0 n60 pluck", "release v0" }, 0 },
        { "controller 123 on any channel releases all", polySettings(), { on (60), on (64), on (67), cc (123, 0, 9) },
          { "start v0 n60 pluck", "start v1 n64 pluck", "start v2 n67 pluck",
            "release v0", "release v1", "release v2" }, 0 },
        { "controller 120 releases a sustained note", polySettings(), { cc (64, 127), on (60), off (60), cc (120, 0) },
          { "start v0 n60 pluck", "release v0" }, 0 },
        { "MPE: the same key on two channels is two notes", mpe, { on (60, 2), on (60, 3), off (60, 2) },
          { "start v0 n60 pluck", "start v1 n60 pluck", "release v0" }, 1 },
        { "without MPE the channel does not matter", polySettings(), { on (60, 2), off (60, 3) },
          { "start v0 n60 pluck", "release v0" }, 0 },
        { "a key held from mono into legato still releases its voice", mono,
          { on (60), settingsStep (legato), off (60) }, { "start v0 n60 pluck", "release v0" }, 0 },
        { "a key held from legato into mono still releases its voice", legato,
          { on (60), settingsStep (mono), off (60) }, { "start v0 n60 pluck", "release v0" }, 0 },
        { "a key held from poly into mono still releases its voice", polySettings(),
          { on (60), on (64), settingsStep (mono), off (60), off (64) },
          { "start v0 n60 pluck", "start v1 n64 pluck", "release v0", "release v1" }, 0 },
        { "a mode change forgets the stack: the next mono key plucks afresh", mono,
          { on (60), settingsStep (legato), on (62), off (62), off (60) },
          { "start v0 n60 pluck", "start v1 n62 pluck", "release v1", "release v0" }, 0 },
        { "a key held across a mode change waits for the pedal", mono,
          { cc (64, 127), on (60), settingsStep (legato), off (60), cc (64, 0) },
          { "start v0 n60 pluck", "release v0" }, 0 },
    };

    // A fresh pool of 46 voices and a fresh handler per case, so no held key, pedal or stack
    // carries over between cases.
    for (const auto& c : cases)
    {
        RecordingVoices voices (46);
        qv::NoteHandler handler;
        handler.setTargets (&voices);
        handler.applySettings (c.settings);
        run (handler, c.script);
        // The log must match in full and in order, so an extra start or release fails the case.
        EXPECT_EQ (voices.log, c.expected) << c.name;
        EXPECT_EQ (voices.heldCount(), c.heldAtEnd) << c.name;
    }
}

// Five copies of one note: spreads fall evenly from -1 to 1 and each copy's gain is 1 over the
// square root of the copy count, so their powers add to one.
TEST (NoteHandler, UnisonCopiesSpreadEvenlyAtEqualPower)
{
    RecordingVoices voices (46);
    qv::NoteHandler handler;
    handler.setTargets (&voices);
    handler.applySettings (polySettings (5));
    run (handler, { on (60, 1, 127) });

    const float spreads[] = { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (voices.voices[(size_t) i].lastStart.spread, spreads[i]);
        // 1/sqrt(5) is about 0.447 per copy; velocity 127 maps to 1.
        EXPECT_FLOAT_EQ (voices.voices[(size_t) i].lastStart.gain, 1.0f / std::sqrt (5.0f));
        EXPECT_FLOAT_EQ (voices.voices[(size_t) i].lastStart.velocity, 1.0f);
    }
    EXPECT_EQ (handler.getStartCount(), 5u);
}

// Three copies asked of a two-voice pool: takeVoices gives none, so nothing starts, in poly or in
// mono.
TEST (NoteHandler, TooFewFreeVoicesGivesNoSoundButMonoStillRemembersTheKey)
{
    RecordingVoices voices (2);
    qv::NoteHandler handler;
    handler.setTargets (&voices);
    handler.applySettings (polySettings (3));
    run (handler, { on (60) });
    EXPECT_TRUE (voices.log.empty());

    auto mono = monoSettings (qv::NoteHandler::mono);
    mono.unison = 3;
    handler.applySettings (mono);
    run (handler, { on (62) });
    EXPECT_TRUE (voices.log.empty());
    // Mono still remembers key 62 as held although no voice could sound it.
    EXPECT_EQ (handler.getHeldKeys(), std::vector<int> { 62 });
}

// Each case sends one message to a new handler and compares every global and every channel entry
// with a default state plus the one field expected to move, so any other field that moves fails
// the case.
TEST (NoteHandler, DecodesControllersIntoPerformanceValues)
{
    struct Case
    {
        const char* name;
        bool mpe;
        std::vector<std::uint8_t> bytes;
        bool actedOn;
        // Pointers to members name the field that should move; null means no global field moves.
        float MidiControllerState::* global; // the value expected to move, or null
        int channel;                          // or the MPE channel entry that moves
        float MidiControllerState::Channel::* perChannel;
        float expected;
    };
    using S = MidiControllerState;
    using C = MidiControllerState::Channel;
    // Pitch bend sends its low 7 bits first; 0x00 then 0x40 is the centre and reads as 0. Status
    // 0xE2 is channel 3, so an MPE member bend lands in channels[3].
    const Case cases[] = {
        { "bend centre", false, { 0xE0, 0x00, 0x40 }, true, &S::globalBend, 0, nullptr, 0.0f },
        { "bend top is +1", false, { 0xE0, 0x7F, 0x7F }, true, &S::globalBend, 0, nullptr, 1.0f },
        { "bend bottom clamps to -1", false, { 0xE0, 0x00, 0x00 }, true, &S::globalBend, 0, nullptr, -1.0f },
        { "MPE off: every bend is global", false, { 0xE2, 0x7F, 0x7F }, true, &S::globalBend, 0, nullptr, 1.0f },
        { "MPE: master bend is global", true, { 0xE0, 0x7F, 0x7F }, true, &S::globalBend, 0, nullptr, 1.0f },
        { "MPE: member bend is its channel's", true, { 0xE2, 0x7F, 0x7F }, true, nullptr, 3, &C::bend, 1.0f },
        { "MPE: member pressure", true, { 0xDF, 127 }, true, nullptr, 16, &C::pressure, 1.0f },
        { "MPE: member slide", true, { 0xB4, 74, 127 }, true, nullptr, 5, &C::slide, 1.0f },
        { "channel pressure", false, { 0xD3, 127 }, true, &S::channelPressure, 0, nullptr, 1.0f },
        { "slide", false, { 0xB0, 74, 127 }, true, &S::slide, 0, nullptr, 1.0f },
        { "mod wheel on any channel", true, { 0xB7, 1, 127 }, true, &S::modWheel, 0, nullptr, 1.0f },
        { "other controller", false, { 0xB0, 7, 127 }, false, nullptr, 0, nullptr, 0.0f },
        { "program change", false, { 0xC0, 5 }, false, nullptr, 0, nullptr, 0.0f },
        { "system message", false, { 0xF8 }, false, nullptr, 0, nullptr, 0.0f },
        { "truncated bend", false, { 0xE0, 0x7F }, false, nullptr, 0, nullptr, 0.0f },
        { "running status byte", false, { 0x40, 0x7F }, false, nullptr, 0, nullptr, 0.0f },
    };

    for (const auto& c : cases)
    {
        qv::NoteHandler handler;
        auto settings = polySettings();
        settings.mpe = c.mpe;
        handler.applySettings (settings);
        EXPECT_EQ (handler.handle (c.bytes.data(), (int) c.bytes.size(), 0), c.actedOn) << c.name;

        // mpeActive follows the mode setting, so the expected state matches that field too.
        MidiControllerState expected;
        expected.mpeActive = c.mpe;
        if (c.global != nullptr)
            expected.*c.global = c.expected;
        if (c.perChannel != nullptr)
            expected.channels[(size_t) c.channel].*c.perChannel = c.expected;

        const auto& got = handler.controllers;
        EXPECT_FLOAT_EQ (got.globalBend, expected.globalBend) << c.name;
        EXPECT_FLOAT_EQ (got.modWheel, expected.modWheel) << c.name;
        EXPECT_FLOAT_EQ (got.channelPressure, expected.channelPressure) << c.name;
        EXPECT_FLOAT_EQ (got.slide, expected.slide) << c.name;
        // Channel entries are indexed 1 to 16, the MIDI channel number.
        for (int ch = 1; ch <= 16; ++ch)
        {
            EXPECT_FLOAT_EQ (got.channels[(size_t) ch].bend, expected.channels[(size_t) ch].bend) << c.name << ch;
            EXPECT_FLOAT_EQ (got.channels[(size_t) ch].pressure, expected.channels[(size_t) ch].pressure) << c.name << ch;
            EXPECT_FLOAT_EQ (got.channels[(size_t) ch].slide, expected.channels[(size_t) ch].slide) << c.name << ch;
        }
    }
}

// A poly pressure of 127 on key 61 reads 1 outside MPE; switching to MPE clears it, and the same
// message then leaves it at 0.
TEST (NoteHandler, PolyPressureIsPerKeyAndIgnoredUnderMpe)
{
    qv::NoteHandler handler;
    const std::uint8_t pressure[] = { 0xA0, 61, 127 };
    EXPECT_TRUE (handler.handle (pressure, 3, 0));
    EXPECT_FLOAT_EQ (handler.controllers.keyPressure[61], 1.0f);

    auto mpe = polySettings();
    mpe.mpe = true;
    handler.applySettings (mpe); // the switch clears every pressure
    EXPECT_FLOAT_EQ (handler.controllers.keyPressure[61], 0.0f);
    handler.handle (pressure, 3, 0);
    EXPECT_FLOAT_EQ (handler.controllers.keyPressure[61], 0.0f);
}

// Sets bend, mod wheel, pedal, channel pressure and slide outside MPE, then switches MPE on.
TEST (NoteHandler, MpeSwitchClearsExpressionButKeepsWheelAndPedal)
{
    qv::NoteHandler handler;
    const std::vector<std::vector<std::uint8_t>> messages = {
        { 0xE0, 0x7F, 0x7F }, { 0xB0, 1, 64 }, { 0xB0, 64, 127 }, { 0xD0, 90 }, { 0xB0, 74, 90 }
    };
    for (const auto& m : messages)
        handler.handle (m.data(), (int) m.size(), 0);

    auto mpe = polySettings();
    mpe.mpe = true;
    handler.applySettings (mpe);
    EXPECT_EQ (handler.controllers.globalBend, 0.0f);
    EXPECT_EQ (handler.controllers.channelPressure, 0.0f);
    EXPECT_EQ (handler.controllers.slide, 0.0f);
    // The mod wheel keeps its value, 64/127, and the pedal stays down across the switch.
    EXPECT_FLOAT_EQ (handler.controllers.modWheel, 64.0f / 127.0f);
    EXPECT_TRUE (handler.controllers.sustainDown);
}

// The first pass grows the handler's lists to working size; the second pass, counted, must not
// allocate.
TEST (NoteHandler, NoAllocationOnceTheListsReachedWorkingSize)
{
    RecordingVoices voices (46);
    // Log lines are strings and would allocate; turning logging off keeps the count on the handler
    // alone.
    voices.logging = false;
    qv::NoteHandler handler;
    handler.setTargets (&voices);

    // Every key held in every mode, two copies each, pedal down and up.
    std::vector<Step> script;
    // Three voice modes, two copies per key: all 128 keys on, pedal down, every third key off,
    // pedal up, then controller 123 releases everything.
    for (int mode : { 0, 1, 2 })
    {
        auto s = monoSettings (mode);
        s.unison = 2;
        script.push_back (settingsStep (s));
        for (int note = 0; note < 128; ++note)
            script.push_back (on (note));
        script.push_back (cc (64, 127));
        for (int note = 0; note < 128; note += 3)
            script.push_back (off (note));
        script.push_back (cc (64, 0));
        script.push_back (cc (123, 0));
    }
    const auto play = [&]
    {
        run (handler, script);
        // Released voices stay active here, so clearing them gives the second pass the same free
        // voices as the first. Without this, takeVoices would find none, and the second pass would
        // not repeat the first.
        for (auto& v : voices.voices)
            v.active = false; // every released voice has rung out
    };

    play();
    // The counter starts after the warm-up pass, so only allocations in the second pass count.
    testsupport::AllocationCounter counter;
    play();
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace note_handler_test

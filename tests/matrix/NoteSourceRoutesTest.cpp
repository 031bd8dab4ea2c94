/*
 * Renders notes through a ProcessorRig with one source row pinned to the Pitch or Level column and
 * measures what comes out. The pitch test plays a note after a script of MIDI messages and reads
 * its frequency, in cents above the unrouted note, against 2400 × depth × the value the row should
 * settle at, within one cent. The level test renders a plain rig and a routed rig with the same
 * note, then compares their RMS and the amplitude of the demodulated fundamental. Each rig is
 * first set up by quietRig, then routed, and renders 0.05 s with no events before the scripted
 * note.
 */
#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/AudioMeasure.h"

namespace note_source_routes_test
{

using namespace testsupport;

namespace
{
// Used both to build each rig and to turn seconds into sample indices for the RMS and measurement
// windows.
constexpr double fs = 48000.0;
using Event = ProcessorRig::Event;
using juce::MidiMessage;

// The Pitch column spans 24 semitones at full value: a route of depth d from
// a source at v moves the note by 2400 d v cents.
constexpr double fullPitchCents = 2400.0;

double rmsOf (const std::vector<float>& x, double from, double to)
{
    double sum = 0.0;
    for (auto i = (size_t) (from * fs); i < (size_t) (to * fs); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / ((to - from) * fs));
}

// Sets two parameters and returns the same rig so a render call can chain onto it; unlike check,
// it ignores the result of set.
ProcessorRig& quietRig (ProcessorRig& rig)
{
    rig.set ("velocityBrightness", 0.0f);
    rig.set ("decay", 10.0f);
    return rig;
}
} // namespace

TEST (NoteSourceRoutes, EachPerNoteRowMovesThePitchByItsValueTimesTheDepth)
{
    // One pitch case: the row under test, its depth into Pitch, the key played, parameters set
    // before routing, and the settled row value the expected shift is built from.
    struct Case
    {
        const char* name;
        const char* source;
        float depth;
        int note;
        std::initializer_list<std::pair<const char*, float>> settings;
        std::vector<Event> script; // the note itself is played at 0, after these
        double sourceValue;        // what the row should read once settled
    };
    // Settings for envelope n in mode 2 with 1 ms attack and decay, so the row reads sustain ×
    // level soon after the note starts; for example, env3 gives 1.0 × 0.5 = 0.5, and at depth
    // 0.125 that is 2400 × 0.125 × 0.5 = 150 cents.
    const auto envelope = [] (int n, float sustain, float level)
    {
        const auto id = [n] (const char* stage) { return juce::String ("env") + juce::String (n) + stage; };
        return std::vector<std::pair<juce::String, float>> { { id ("mode"), 2.0f },   { id ("attack"), 0.001f },
                                                             { id ("decay"), 0.001f }, { id ("sustain"), sustain },
                                                             { id ("level"), level } };
    };
    struct EnvelopeCase
    {
        int n;
        float sustain, level;
    };
    // Worked values: velocity 100 reads 100/127 ≈ 0.787, so 2400 × 0.125 × 0.787 ≈ 236 cents;
    // keytrack ±0.2 at depth 0.25 gives ±120 cents for keys 72 and 48. With mpe on, the note plays
    // on channel 2 and channel 1 carries the master messages, so pressures 32 and 64 add to 96.
    const Case cases[] = {
        { "velocity", "vel", 0.125f, 57, {}, {}, 100.0 / 127.0 },
        { "polyphonic aftertouch on the note", "at", 0.125f, 57, {}, { { 0.0, MidiMessage::aftertouchChange (1, 57, 64) } }, 64.0 / 127.0 },
        { "polyphonic aftertouch on another key", "at", 0.125f, 57, {}, { { 0.0, MidiMessage::aftertouchChange (1, 60, 64) } }, 0.0 },
        { "channel pressure", "at", 0.125f, 57, {}, { { 0.0, MidiMessage::channelPressureChange (1, 96) } }, 96.0 / 127.0 },
        { "the higher of channel and key pressure", "at", 0.125f, 57, {},
          { { 0.0, MidiMessage::channelPressureChange (1, 32) }, { 0.0, MidiMessage::aftertouchChange (1, 57, 64) } }, 64.0 / 127.0 },
        { "pressure arriving while the note sounds", "at", 0.125f, 57, {}, { { 0.05, MidiMessage::aftertouchChange (1, 57, 64) } }, 64.0 / 127.0 },
        { "slide", "slide", 0.125f, 57, {}, { { 0.0, MidiMessage::controllerEvent (1, 74, 64) } }, 64.0 / 127.0 },
        { "MPE pressure on the note's channel", "at", 0.125f, 57, { { "mpe", 1.0f } },
          { { 0.0, MidiMessage::channelPressureChange (2, 64) } }, 64.0 / 127.0 },
        { "MPE pressure of the master and the note's channel add", "at", 0.125f, 57, { { "mpe", 1.0f } },
          { { 0.0, MidiMessage::channelPressureChange (1, 32) }, { 0.0, MidiMessage::channelPressureChange (2, 64) } }, 96.0 / 127.0 },
        { "MPE polyphonic aftertouch is ignored", "at", 0.125f, 57, { { "mpe", 1.0f } },
          { { 0.0, MidiMessage::aftertouchChange (2, 57, 64) } }, 0.0 },
        { "MPE slide on the note's channel", "slide", 0.125f, 57, { { "mpe", 1.0f } },
          { { 0.0, MidiMessage::controllerEvent (2, 74, 64) } }, 64.0 / 127.0 },
        { "MPE slide on another channel", "slide", 0.125f, 57, { { "mpe", 1.0f } },
          { { 0.0, MidiMessage::controllerEvent (3, 74, 64) } }, 0.0 },
        { "keytrack above middle C", "key", 0.25f, 72, {}, {}, 0.2 },
        { "keytrack below middle C", "key", 0.25f, 48, {}, {}, -0.2 },
    };
    // Settled values are 0.5, 0.25, 0.5 and 0.75 for env1 to env4.
    const EnvelopeCase envelopes[] = { { 1, 0.5f, 1.0f }, { 2, 0.25f, 1.0f }, { 3, 1.0f, 0.5f }, { 4, 0.75f, 1.0f } };

    const auto check = [] (const char* name, const char* source, float depth, int note,
                           const std::vector<std::pair<juce::String, float>>& settings, const std::vector<Event>& before,
                           double sourceValue)
    {
        // The shift in cents this case should produce, for example 2400 × 0.125 × 64/127 ≈ 151 for
        // the pressure cases.
        const double expected = fullPitchCents * depth * sourceValue;
        ProcessorRig rig (fs);
        quietRig (rig);
        for (const auto& [id, value] : settings)
            ASSERT_TRUE (rig.set (id.toRawUTF8(), value)) << name << ": " << id;
        ASSERT_TRUE (rig.pin (source, "pitch", depth)) << name;
        rig.render (0.05, {});
        auto script = before;
        // Per-note messages in the MPE cases go to channel 2, so the note goes there too when mpe
        // is above 0.5; otherwise it goes to channel 1.
        const int channel = rig.processor.parameters.getRawParameterValue ("mpe")->load() > 0.5f ? 2 : 1;
        // The note goes after the messages of its own instant.
        size_t at = 0;
        // Skips every event at or before time 0. In the case with both channel and key pressure,
        // at ends at 2, so both messages reach the voice before the note. The 0.05 s aftertouch
        // stays after the note.
        while (at < script.size() && script[at].seconds <= 0.0)
            ++at;
        script.insert (script.begin() + (long) at, Event { 0.0, ProcessorRig::on (note, 100, channel) });
        const auto out = rig.render (0.8, script);
        // The expected frequency, used as measureFrequency's starting guess so the search looks
        // near the shifted partial.
        const double nominal = noteHz (note) * std::pow (2.0, expected / 1200.0);
        // Measures over 0.25 × 48000 = 12000 samples and expresses the result in cents above the
        // unshifted note, which gives a value of the same kind as expected.
        const double measured = cents (measureFrequency (out, fs, nominal, (int) (0.25 * fs)), noteHz (note));
        EXPECT_NEAR (measured, expected, 1.0) << name;
    };

    for (const auto& c : cases)
    {
        // Converts the case's const char* pairs into the juce::String pairs that check takes, the
        // same form the envelope helper returns.
        std::vector<std::pair<juce::String, float>> settings;
        for (const auto& [id, value] : c.settings)
            settings.emplace_back (id, value);
        check (c.name, c.source, c.depth, c.note, settings, c.script, c.sourceValue);
    }
    for (const auto& e : envelopes)
    {
        const auto row = "env" + juce::String (e.n);
        // The row name serves as both the failure label and the source id; every envelope is
        // routed at depth 0.125 on key 57.
        check (row.toRawUTF8(), row.toRawUTF8(), 0.125f, 57, envelope (e.n, e.sustain, e.level), {}, e.sustain * e.level);
    }
}

TEST (NoteSourceRoutes, NoiseAndExciterRowsShapeTheLevel)
{
    // Through the Level column at depth h the gain is 1 - h (1 - v): white
    // noise in -1..1 at h = 1 multiplies the note by itself, keeping 1 / sqrt 3
    // of its power's root and none of its steady fundamental; the exciter,
    // 1 only while the burst plays, leaves 1 - h of the note after it.
    struct Case
    {
        const char* source;
        float depth;
        double rmsRatio, tolerance;
        double fundamentalAtMost;
    };
    const Case cases[] = { { "noise", 1.0f, 1.0 / std::sqrt (3.0), 0.03, 0.05 },
                           { "exciter", 0.75f, 0.25, 0.005, 0.26 } };
    constexpr int note = 57;
    const double f0 = noteHz (note);
    const auto fundamental = [f0] (const std::vector<float>& x)
    { return std::abs (demodulate (x, fs, f0, (int) (0.1 * fs), (int) (0.4 * fs))); };
    for (const auto& c : cases)
    {
        ProcessorRig plain (fs), routed (fs);
        for (auto* rig : { &plain, &routed })
            quietRig (*rig).render (0.05, {});
        ASSERT_TRUE (routed.pin (c.source, "level", c.depth)) << c.source;
        const std::vector<Event> script { { 0.0, ProcessorRig::on (note) } };
        const auto reference = plain.render (0.5, script);
        const auto out = routed.render (0.5, script);
        ASSERT_GT (rmsOf (reference, 0.05, 0.5), 1e-3);
        EXPECT_NEAR (rmsOf (out, 0.05, 0.5) / rmsOf (reference, 0.05, 0.5), c.rmsRatio, c.tolerance) << c.source;
        EXPECT_LE (fundamental (out) / fundamental (reference), c.fundamentalAtMost) << c.source;
    }
}

} // namespace note_source_routes_test

#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "matrix/PitchTrack.h"

#include <complex>

namespace vibrato_test
{

using namespace testsupport;

namespace
{
constexpr double fs = 48000.0;
constexpr int note = 69;
const double f0 = noteHz (note);

struct VibratoPlay
{
    bool on = true, wheelLinked = false;
    float rate = 5.5f, depthCents = 25.0f, fadeSeconds = 0.0f;
    int wheel = -1; // the mod wheel sent at wheelAt (before the note at 0), or none
    double wheelAt = 0.0;
    int secondNote = -1; // pressed at secondAt while the first is held, or none
    double secondAt = 0.0;
    float voiceMode = 0.0f;
};

/** The pitch track (cents from the last note played) of a long, clean note
    played with this vibrato, from the note-on at 0 to 1.6 seconds. */
std::vector<PitchReading> vibratoTrack (const VibratoPlay& v)
{
    ProcessorRig rig (fs);
    rig.set ("decay", 20.0f);
    rig.set ("velocityBrightness", 0.0f);
    rig.set ("vibOn", v.on ? 1.0f : 0.0f);
    rig.set ("vibWheel", v.wheelLinked ? 1.0f : 0.0f);
    rig.set ("vibRate", v.rate);
    rig.set ("vibDepth", v.depthCents);
    rig.set ("vibFade", v.fadeSeconds);
    rig.set ("voiceMode", v.voiceMode);
    std::vector<ProcessorRig::Event> script;
    if (v.wheel >= 0)
        script.push_back ({ v.wheelAt, juce::MidiMessage::controllerEvent (1, 1, v.wheel) });
    script.insert (v.wheelAt > 0.0 ? script.begin() : script.end(), ProcessorRig::Event { 0.0, ProcessorRig::on (note) });
    if (v.secondNote >= 0)
        script.push_back ({ v.secondAt, ProcessorRig::on (v.secondNote) });
    rig.render (0.05, {});
    const double last = noteHz (v.secondNote >= 0 ? v.secondNote : note);
    return centsAbove (pitchTrack (rig.render (1.6, script), fs, last, 0.0, 1.6), last);
}

/** The swing (cents) of a track over whole cycles from from on, at rate. */
std::complex<double> swing (const std::vector<PitchReading>& track, double rate, double from, int cycles)
{
    return sineIn (between (track, from, from + cycles / rate), rate);
}
} // namespace

TEST (Vibrato, SwingsThePitchAroundTheNoteAtItsRateAndDepthRisingFirst)
{
    struct Case
    {
        float rate, depthCents;
    };
    for (const auto& c : { Case { 3.0f, 50.0f }, Case { 5.5f, 25.0f }, Case { 9.0f, 100.0f } })
    {
        VibratoPlay v;
        v.rate = c.rate;
        v.depthCents = c.depthCents;
        const auto track = vibratoTrack (v);
        const int cycles = (int) (1.3 * c.rate);
        const auto span = between (track, 0.2, 0.2 + cycles / c.rate);
        const auto sine = sineIn (span, c.rate);
        EXPECT_NEAR (rateOf (span), c.rate, 0.005 * c.rate) << c.rate << " Hz";
        EXPECT_NEAR (std::abs (sine), c.depthCents, 0.03 * c.depthCents) << c.rate << " Hz";
        EXPECT_NEAR (std::arg (sine), 0.0, 0.2) << c.rate << " Hz: the pitch rises first, from the note-on";
        EXPECT_NEAR (meanOf (span), 0.0, 1.0) << c.rate << " Hz: centred on the note";
    }
}

TEST (Vibrato, FadesInLinearlyOverItsFadeTime)
{
    VibratoPlay v;
    v.rate = 5.0f;
    v.depthCents = 60.0f;
    v.fadeSeconds = 1.0f;
    const auto track = vibratoTrack (v);
    struct Case
    {
        double seconds, fraction;
    };
    for (const auto& c : { Case { 0.3, 0.3 }, Case { 0.5, 0.5 }, Case { 0.7, 0.7 }, Case { 1.3, 1.0 } })
        EXPECT_NEAR (std::abs (swing (track, v.rate, c.seconds - 0.1, 1)), c.fraction * v.depthCents, 1.5)
            << "one cycle around " << c.seconds << " s";
}

TEST (Vibrato, TheModWheelScalesItsDepthWhenLinked)
{
    struct Case
    {
        const char* name;
        bool on, linked;
        int wheel;
        double wheelAt; // seconds after the note-on
        double fraction;
    };
    const Case cases[] = {
        { "linked, wheel down", true, true, 0, 0.0, 0.0 },
        { "linked, wheel halfway", true, true, 64, 0.0, 64.0 / 127.0 },
        { "linked, wheel up", true, true, 127, 0.0, 1.0 },
        { "linked, wheel raised while the note sounds", true, true, 127, 0.3, 1.0 },
        { "not linked, wheel down", true, false, 0, 0.0, 1.0 },
        { "off, wheel up", false, true, 127, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        VibratoPlay v;
        v.on = c.on;
        v.wheelLinked = c.linked;
        v.depthCents = 50.0f;
        v.wheel = c.wheel;
        v.wheelAt = c.wheelAt;
        const auto track = vibratoTrack (v);
        EXPECT_NEAR (std::abs (swing (track, v.rate, 0.5, 5)), c.fraction * v.depthCents, 1.0) << c.name;
    }
}

TEST (Vibrato, RunsOnThroughALegatoNoteAndStartsAgainWithAPluck)
{
    // A second key at 0.85 s, 4.25 vibrato cycles in: in legato the vibrato
    // runs on, faded in and in phase with the first note; a mono pluck starts
    // it again, a quarter cycle later and 0.15 s into its fade.
    struct Case
    {
        const char* name;
        float voiceMode;
        double fraction, phase;
    };
    for (const auto& c : { Case { "legato", 2.0f, 1.0, 0.0 }, Case { "mono", 1.0f, 0.3, -0.5 * M_PI } })
    {
        VibratoPlay v;
        v.rate = 5.0f;
        v.depthCents = 50.0f;
        v.fadeSeconds = 0.5f;
        v.voiceMode = c.voiceMode;
        v.secondNote = 71;
        v.secondAt = 0.85;
        const auto sine = swing (vibratoTrack (v), v.rate, 0.9, 1);
        EXPECT_NEAR (std::abs (sine), c.fraction * v.depthCents, 2.0) << c.name;
        EXPECT_NEAR (std::remainder (std::arg (sine) - c.phase, 2.0 * M_PI), 0.0, 0.2) << c.name;
    }
}

} // namespace vibrato_test

/*
 * Renders each named scenario through a fresh processor, hashes the bits of the output, and
 * compares the hash with a recorded table so that any change in the sound shows up as a failed
 * test. A Scenario supplies two callbacks: setUp changes parameters and pins before preparation,
 * and eachBlock writes the MIDI and input audio for one block into a shared Script. render runs
 * setUp, prepares the processor, then loops over the blocks, calling eachBlock, processing, and
 * advancing the host. The test takes each render, checks that it is not silent, optionally writes
 * it to disk, and then either checks its fingerprint or prints a fresh table.
 */
#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "support/PlayingHost.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace rendered_scenarios_test
{

/*  Fingerprints of whole-instrument renders.

    Each scenario plays a short script through the processor (fixed project
    seed, 48 kHz, 64-sample blocks) and hashes every output sample's bits.
    A change to the engine's shape must leave all of them as they are; a
    change meant to alter the sound updates the table below, and says so in
    its commit.

    ORVO_RENDER_FINGERPRINTS=print prints the table for pasting here;
    ORVO_RENDER_DIR=<folder> also writes each render there as raw
    interleaved 32-bit floats, for comparing two builds sample by sample. */

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 64;
// 375 blocks of 64 samples give 24000 samples, which is 0.5 s at 48 kHz.
constexpr int blocks = 375; // 0.5 s

// The state that each scenario callback works on. The buffer and MIDI are cleared before every
// block, so eachBlock only has to add what that block needs.
struct Script
{
    // Held by reference: render creates the processor before the Script and destroys it after, so
    // it outlives the Script.
    OrvoProcessor& processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer { 4, blockSize }; // output / input L R, sidechain L R
    testsupport::PlayingHost host { fs };
    // Index of the block about to be processed; render sets it before each eachBlock call, and the
    // callbacks schedule events by testing it.
    int block = 0;

    // A failed ASSERT here returns from set alone, so the test is marked failed but the scenario's
    // remaining settings still run.
    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Writes a to the A layer (false) and b to the B layer (true) of one cell, found by source row
    // and destination column.
    void pin (const char* source, const char* destination, float a, float b)
    {
        const auto& layout = processor.pins.getLayout();
        const int s = layout.findSource (source), d = layout.findDestination (destination);
        ASSERT_GE (s, 0) << source;
        ASSERT_GE (d, 0) << destination;
        processor.pins.setPin (false, s, d, a);
        processor.pins.setPin (true, s, d, b);
    }

    // Velocity is a float from 0 to 1, and at is the sample offset within the current block, from
    // 0 to 63.
    void noteOn (int channel, int note, float velocity, int at) { midi.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), at); }
    void noteOff (int channel, int note, int at) { midi.addEvent (juce::MidiMessage::noteOff (channel, note), at); }
    void controller (int channel, int number, int value, int at) { midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), at); }
    void bend (int channel, int value, int at) { midi.addEvent (juce::MidiMessage::pitchWheel (channel, value), at); }
    void pressure (int channel, int value, int at) { midi.addEvent (juce::MidiMessage::channelPressureChange (channel, value), at); }
};

struct Scenario
{
    const char* name;
    // Runs after the play head is attached and before prepareToPlay, so settings that are read at
    // preparation take effect.
    std::function<void (Script&)> setUp;             // before preparation
    std::function<void (Script&)> eachBlock;         // events and input of one block
    // When false, the host is never attached to the processor, so the scenario renders with no
    // play head.
    bool hostPlays = true;
};

// Three notes over the first blocks, released at 0.35 s.
void chord (Script& s)
{
    // Block 3 at offset 11 puts the third note at sample 3 × 64 + 11 = 203. The release at block
    // 262 starts at sample 16768, about 0.349 s.
    if (s.block == 0) { s.noteOn (1, 48, 0.8f, 7); s.noteOn (1, 55, 0.6f, 30); }
    if (s.block == 3) s.noteOn (1, 64, 1.0f, 11);
    if (s.block == 262) { s.noteOff (1, 48, 0); s.noteOff (1, 55, 5); s.noteOff (1, 64, 9); }
}

void sineInput (Script& s, int channel, double hz, float gain)
{
    // The phase comes from the absolute sample index rather than i alone, so the sine runs on
    // without a break across block edges.
    for (int i = 0; i < blockSize; ++i)
        s.buffer.setSample (channel, i, gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (s.block * blockSize + i) / fs));
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    list.push_back ({ "defaultPatch", [] (Script&) {}, chord });
    list.push_back ({ "defaultPatchFreeRunning", [] (Script&) {}, chord, false });

    // The name at each index goes with the filter type value the loop sets, so index 0 is type 0.
    static const char* filterNames[] = { "filterOff", "filterLadder", "filterStateVariable", "filterComb", "filterFormant" };
    for (int type = 0; type < 5; ++type)
        list.push_back ({ filterNames[type], [type] (Script& s)
                          {
                              s.set ("f1type", (float) type);
                              // Filter 2 always gets a different type from filter 1: types 0 to 4
                              // give 2, 3, 4, 0 and 1.
                              s.set ("f2type", (float) ((type + 2) % 5));
                              s.set ("f1res", 0.6f);
                              s.set ("f1drive", 0.4f);
                              s.set ("f1morph", 0.3f);
                              s.set ("f2morph", 0.7f);
                              // Odd and even filter types alternate between routing 0 and routing
                              // 1.
                              s.set ("filterRouting", (float) (type % 2));
                              s.set ("charDrive", 0.3f);
                              s.set ("charAge", 0.2f);
                              s.pin ("env2", "f1cutoff", 0.5f, 0.5f);
                          },
                          chord });

    static const char* envelopeNames[] = { "envelopeAD", "envelopeASR", "envelopeADSR", "envelopeAHDSR", "envelopeDADSR", "envelopeTrapezoid" };
    for (int mode = 0; mode < 6; ++mode)
        list.push_back ({ envelopeNames[mode], [mode] (Script& s)
                          {
                              // All four envelopes share the mode but differ elsewhere. Delay is
                              // 0.01 to 0.04 s, curve is 0, 0.3, 0.6 and 0.9, attackCurve is -0.2,
                              // 0.1, 0.4 and 0.7, loop is on for env2 and env4, and trigger is on
                              // for env4 alone.
                              for (int e = 1; e <= 4; ++e)
                              {
                                  // Builds ids such as "env3attack". The std::string is a
                                  // temporary that lasts until the end of each s.set call, so its
                                  // c_str stays valid for that call.
                                  const auto id = [e] (const char* stage) { return ("env" + juce::String (e) + stage).toStdString(); };
                                  s.set (id ("mode").c_str(), (float) mode);
                                  s.set (id ("delay").c_str(), 0.01f * (float) e);
                                  s.set (id ("attack").c_str(), 0.02f);
                                  s.set (id ("hold").c_str(), 0.03f);
                                  s.set (id ("decay").c_str(), 0.08f);
                                  s.set (id ("sustain").c_str(), 0.4f);
                                  s.set (id ("release").c_str(), 0.05f);
                                  s.set (id ("off").c_str(), 0.02f);
                                  s.set (id ("curve").c_str(), 0.3f * (float) (e - 1));
                                  s.set (id ("attackCurve").c_str(), -0.5f + 0.3f * (float) e);
                                  s.set (id ("loop").c_str(), e % 2 == 0 ? 1.0f : 0.0f);
                                  s.set (id ("trigger").c_str(), e == 4 ? 1.0f : 0.0f);
                              }
                              // Each envelope is routed to a different destination, so every
                              // envelope reaches the output.
                              s.set ("env3sync", 1.0f);
                              s.pin ("env2", "f1cutoff", 0.6f, 0.6f);
                              s.pin ("env3", "pitch", 0.05f, 0.05f);
                              s.pin ("env4", "pan", 0.5f, 0.5f);
                          },
                          chord });

    list.push_back ({ "unison", [] (Script& s)
                      {
                          s.set ("unison", 3.0f);
                          s.set ("unisonDetune", 20.0f);
                          s.set ("unisonWidth", 0.9f);
                      },
                      chord });

    list.push_back ({ "monoLegatoGlide", [] (Script& s)
                      {
                          s.set ("voiceMode", 2.0f);
                          s.set ("glide", 0.08f);
                      },
                      [] (Script& s)
                      {
                          // Note 57 starts while 50 is still held, and note 45 comes after 57 is
                          // released while 50 is still held, so both glides go from one held note
                          // to another.
                          if (s.block == 0) s.noteOn (1, 50, 0.8f, 3);
                          if (s.block == 60) s.noteOn (1, 57, 0.7f, 20);
                          if (s.block == 120) s.noteOff (1, 57, 0);
                          if (s.block == 200) s.noteOn (1, 45, 0.9f, 40);
                      } });

    list.push_back ({ "bendWheelVibrato", [] (Script& s)
                      {
                          s.set ("vibOn", 1.0f);
                          s.set ("vibWheel", 1.0f);
                          s.set ("bendRange", 6.0f);
                      },
                      [] (Script& s)
                      {
                          chord (s);
                          // Controller 1 (the mod wheel) rises by block/2 every tenth block: block
                          // 5 sends 2, and block 255 onward sends the cap of 127.
                          if (s.block % 10 == 5) s.controller (1, 1, std::min (127, s.block / 2), 17);
                          // Pitch-wheel values are 14-bit with 8192 at centre. The bend climbs 30
                          // per block, so block 2 sends 8252 and the value is capped at 16383 from
                          // block 274.
                          if (s.block % 7 == 2) s.bend (1, std::min (16383, 8192 + 30 * s.block), 41);
                      } });

    list.push_back ({ "mpe", [] (Script& s)
                      {
                          s.set ("mpe", 1.0f);
                          s.set ("mpeBendRange", 1.0f);
                          s.pin ("at", "brightness", 0.5f, 0.5f);
                          s.pin ("slide", "f1cutoff", 0.5f, 0.5f);
                      },
                      [] (Script& s)
                      {
                          // Each note gets its own channel, so the bends, pressure and controller
                          // 74 that follow apply to one note each.
                          if (s.block == 0) { s.noteOn (2, 52, 0.7f, 1); s.noteOn (3, 59, 0.8f, 9); }
                          // Starts at block 5 and repeats every fifth block. Channel 1, which
                          // carries no note here, also gets pressure.
                          if (s.block > 2 && s.block % 5 == 0)
                          {
                              s.bend (2, std::min (16383, 8192 + 20 * s.block), 13);
                              s.pressure (3, std::min (127, s.block), 29);
                              s.controller (2, 74, std::min (127, s.block / 2), 50);
                              s.pressure (1, std::min (127, s.block / 3), 60);
                          }
                          if (s.block == 250) { s.noteOff (2, 52, 0); s.noteOff (3, 59, 0); }
                      } });

    list.push_back ({ "matrixRoutes", [] (Script& s)
                      {
                          s.set ("macro1", 0.7f);
                          s.set ("morph", 0.3f);
                          // Several cells have A and B depths that differ, some with opposite
                          // signs.
                          s.pin ("vel", "exclevel", 0.4f, -0.2f);
                          s.pin ("wheel", "level", -0.5f, 0.3f);
                          s.pin ("macro1", "decay", 0.3f, -0.3f);
                          s.pin ("noise", "pickpos", 0.2f, 0.1f);
                          s.pin ("key", "burstcolour", 0.5f, -0.5f);
                          s.pin ("env1", "glide", 0.4f, 0.4f);
                          s.pin ("macro1", "rvmix", 0.5f, 0.5f);
                          s.pin ("wheel", "morph", 0.5f, 0.5f);
                      },
                      [] (Script& s)
                      {
                          chord (s);
                          // A single mod-wheel jump to 90 at block 40 exercises the wheel routes
                          // partway through the chord.
                          if (s.block == 40) s.controller (1, 1, 90, 0);
                      } });

    list.push_back ({ "joystickPlayback", [] (Script& s)
                      {
                          s.pin ("joyx", "f1cutoff", 0.7f, 0.7f);
                          s.pin ("joyy", "brightness", 0.4f, 0.4f);
                          s.set ("f1type", 1.0f);
                      },
                      [] (Script& s)
                      {
                          chord (s);
                          // The recorder is armed for blocks 10 to 99 while the joystick
                          // parameters move. Setting them between blocks mimics a host changing
                          // them while the chord plays.
                          if (s.block == 10) s.processor.recorder.armed.store (true);
                          if (s.block >= 10 && s.block < 100)
                          {
                              // Both values stay within -1 to 1 and change at different rates, so
                              // the two axes never move in step.
                              s.set ("joyX", std::sin ((float) s.block * 0.1f));
                              s.set ("joyY", std::cos ((float) s.block * 0.07f));
                          }
                          if (s.block == 100) s.processor.recorder.armed.store (false);
                      } });

    list.push_back ({ "followers", [] (Script& s)
                      {
                          s.set ("extBus", 2.0f);
                          s.set ("blend", 0.5f);
                          s.set ("extMode", 1.0f);
                          s.set ("fol2bus", 1.0f);
                          s.set ("fol3channels", 4.0f);
                          s.set ("fol1filter", 3.0f);
                          s.set ("fol2filter", 1.0f);
                          s.pin ("fol1", "f1cutoff", 0.6f, 0.6f);
                          s.pin ("fol2", "level", 0.3f, 0.3f);
                          s.pin ("fol3", "pan", 0.5f, 0.5f);
                          s.pin ("ext", "brightness", 0.3f, 0.3f);
                          s.pin ("wheel", "fol1attack", 0.5f, 0.5f);
                          s.pin ("joyx", "fol2release", 0.5f, 0.5f);
                      },
                      [] (Script& s)
                      {
                          chord (s);
                          // Four input channels are fed here. Channel 0 drops from 0.3 to 0.05 at
                          // block 150, and channel 2 is gated on for 25 blocks and off for 25
                          // blocks, so the followers have level changes to track.
                          sineInput (s, 0, 220.0, s.block < 150 ? 0.3f : 0.05f);
                          sineInput (s, 1, 330.0, 0.2f);
                          sineInput (s, 2, 110.0, s.block % 50 < 25 ? 0.5f : 0.0f);
                          sineInput (s, 3, 55.0, 0.4f);
                      } });

    list.push_back ({ "liveSoftClipHot", [] (Script& s)
                      {
                          s.set ("live", 1.0f);
                          // Both of these scenarios push the level up to drive the output stage
                          // hard. They differ in live and in unison count.
                          s.set ("level", 6.0f);
                      },
                      chord });
    list.push_back ({ "limiterHot", [] (Script& s)
                      {
                          s.set ("live", 0.0f);
                          s.set ("level", 6.0f);
                          s.set ("unison", 4.0f);
                      },
                      chord });

    list.push_back ({ "pickAndOddEvenTremolo", [] (Script& s)
                      {
                          s.set ("pickPosition", 0.3f);
                          s.set ("htOn", 1.0f);
                          s.set ("htMode", 0.0f);
                          s.set ("htRate", 7.0f);
                          s.set ("htDepth", 1.0f);
                          s.set ("vibOn", 1.0f);
                          s.set ("vibRate", 6.0f);
                          s.set ("vibDepth", 60.0f);
                          s.set ("vibFade", 0.05f);
                          s.pin ("env2", "pickpos", 0.4f, 0.4f);
                      },
                      chord });

    list.push_back ({ "syncedFreeEnvelopeOnLoopingHost", [] (Script& s)
                      {
                          s.set ("env2mode", 5.0f);
                          s.set ("env2trigger", 1.0f);
                          s.set ("env2sync", 1.0f);
                          s.set ("env2loop", 1.0f);
                          s.pin ("env2", "f1cutoff", 0.7f, 0.7f);
                          s.set ("f1type", 2.0f);
                      },
                      [] (Script& s)
                      {
                          chord (s);
                          // Runs at blocks 89, 179, 269 and 359. It runs before processBlock, so
                          // that block already sees the earlier position, and the usual +=
                          // blockSize then continues from there.
                          if (s.block % 90 == 89) s.host.position -= 20000; // the host loops back
                      } });

    list.push_back ({ "midiClock", [] (Script& s)
                      {
                          s.set ("env2mode", 5.0f);
                          s.set ("env2trigger", 1.0f);
                          s.set ("env2sync", 1.0f);
                          s.set ("env2loop", 1.0f);
                          s.pin ("env2", "brightness", 0.7f, 0.7f);
                      },
                      [] (Script& s)
                      {
                          chord (s);
                          // The first clock tick at sample 0 comes before this start message,
                          // which comes at block 1, offset 2.
                          if (s.block == 1) s.midi.addEvent (juce::MidiMessage::midiStart(), 2);
                          // Ticks at 125 BPM: one every 960 samples.
                          for (int i = 0; i < blockSize; ++i)
                              if ((s.block * blockSize + i) % 960 == 0)
                                  s.midi.addEvent (juce::MidiMessage::midiClock(), i);
                          // Song position is counted in sixteenth notes, so 8 jumps to the start
                          // of the third beat.
                          if (s.block == 200) s.midi.addEvent (juce::MidiMessage::songPositionPointer (8), 20);
                      },
                      false });
    return list;
}

std::vector<float> render (const Scenario& scenario)
{
    OrvoProcessor processor;
    // A fixed seed makes every burst reproducible from one run to the next, which the fingerprints
    // depend on.
    processor.projectSeed.store (0x5EED1234u);
    Script script { processor, {} };
    if (scenario.hostPlays)
        processor.setPlayHead (&script.host);
    // Runs before preparation, in the same order a host restoring a session uses.
    scenario.setUp (script);
    processor.setRateAndBufferSizeDetails (fs, blockSize);
    processor.prepareToPlay (fs, blockSize);

    std::vector<float> out;
    // The output is interleaved left and right, so it holds 2 × 375 × 64 = 48000 floats. Only
    // channels 0 and 1 are kept, even though the buffer has four.
    out.reserve ((size_t) (2 * blocks * blockSize));
    for (script.block = 0; script.block < blocks; ++script.block)
    {
        script.midi.clear();
        script.buffer.clear();
        scenario.eachBlock (script);
        // The buffer holds the input going in and the output coming out, so the samples read after
        // this call are the processor's output.
        processor.processBlock (script.buffer, script.midi);
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back (script.buffer.getSample (c, i));
        // Advanced after processing, so each block sees the position of its own first sample.
        script.host.position += blockSize;
    }
    // The host belongs to the Script, which is destroyed before the processor. Detaching here
    // keeps the processor from holding a pointer to a host that has been destroyed.
    processor.setPlayHead (nullptr);
    return out;
}

std::uint64_t fingerprint (const std::vector<float>& samples)
{
    // Each sample's four bytes are fed in low byte first. The hash therefore tells apart values
    // that compare equal as floats but differ in bits, such as 0.0 and -0.0.
    std::uint64_t h = 1469598103934665603ull; // FNV-1a over the sample bits
    for (const float x : samples)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct Recorded
{
    const char* name;
    std::uint64_t fingerprint;
};

// Entries are looked up by name, so their order does not matter. The hex comes from toHexString
// without leading zeros, which is why some entries have fewer than 16 digits.
const Recorded recorded[] = {
    { "defaultPatch", 0xf173b2039ba6dc37ull },
    { "defaultPatchFreeRunning", 0x55cdd134d730c563ull },
    { "filterOff", 0x69beced1ced0949full },
    { "filterLadder", 0xb99527f2efc51297ull },
    { "filterStateVariable", 0x1ac4cb79af0f8107ull },
    { "filterComb", 0x439c809b5e98e90full },
    { "filterFormant", 0xed0b73a06b7729full },
    { "envelopeAD", 0xd5ccb35c5267211eull },
    { "envelopeASR", 0x14b0afd4e29e531aull },
    { "envelopeADSR", 0xcb2b9f00646011c4ull },
    { "envelopeAHDSR", 0x7eeff79688f2fd95ull },
    { "envelopeDADSR", 0x672583478635aae5ull },
    { "envelopeTrapezoid", 0x13bcb602b0ec2cedull },
    { "unison", 0xbfd7dedf223286f7ull },
    { "monoLegatoGlide", 0x37ba425a16fcb8bfull },
    { "bendWheelVibrato", 0xf666e914cd06ab6full },
    { "mpe", 0xf769920f40b524f3ull },
    { "matrixRoutes", 0x6a73ecd067902487ull },
    { "joystickPlayback", 0x77053f86e800a66full },
    { "followers", 0xc93cab1a736397f2ull },
    { "liveSoftClipHot", 0x2d43fc7156b7574full },
    { "limiterHot", 0xc980f9731ad659c6ull },
    { "pickAndOddEvenTremolo", 0x35f0e4154f197287ull },
    { "syncedFreeEnvelopeOnLoopingHost", 0x549fe708991e21c3ull },
    { "midiClock", 0x23311a449d8abb33ull },
};
} // namespace

TEST (RenderedScenarios, SoundExactlyAsRecorded)
{
    const char* printMode = std::getenv ("ORVO_RENDER_FINGERPRINTS");
    const char* folder = std::getenv ("ORVO_RENDER_DIR");
    // Only the exact value "print" turns on printing. Any other value of the variable still checks
    // the fingerprints.
    const bool print = printMode != nullptr && juce::String (printMode) == "print";

    juce::String table;
    for (const auto& scenario : scenarios())
    {
        const auto samples = render (scenario);
        const auto hash = fingerprint (samples);
        // A table row is built for every scenario, even when checking, but it is only printed in
        // print mode.
        table << "    { \"" << scenario.name << "\", 0x" << juce::String::toHexString ((juce::int64) hash) << "ull },\n";

        double energy = 0.0;
        for (const float x : samples)
            energy += (double) x * x;
        // A silent render would still have a stable fingerprint, so silence is checked on its own.
        // The threshold applies to the sum of squares over both channels, not to a mean.
        EXPECT_GT (energy, 1.0e-3) << scenario.name << " renders silence";

        if (folder != nullptr)
        {
            // Files are written whether or not print mode is on, and a file with the same name is
            // overwritten.
            std::ofstream file (juce::File (folder).getChildFile (juce::String (scenario.name) + ".f32").getFullPathName().toStdString(),
                                std::ios::binary);
            file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
        }

        const auto* entry = std::find_if (std::begin (recorded), std::end (recorded),
                                          [&] (const Recorded& r) { return juce::String (r.name) == scenario.name; });
        if (! print)
        {
            // A fatal assertion here ends the whole test, so no later scenario is rendered or
            // checked. A new scenario therefore needs a table row before the rest run.
            ASSERT_NE (entry, std::end (recorded)) << scenario.name << " has no recorded fingerprint";
            EXPECT_EQ (entry->fingerprint, hash)
                << scenario.name << " sounds different from its recording. If that is meant, run with "
                   "ORVO_RENDER_FINGERPRINTS=print, paste the table into this file and say so in the commit.";
        }
    }
    // The table is printed only after every scenario has rendered, so it can be pasted whole over
    // the recorded table.
    if (print)
        std::cout << table;
}

} // namespace rendered_scenarios_test

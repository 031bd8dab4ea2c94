/*
 * Plays scripted MIDI through a ProcessorRig and checks what a player hears. It covers where a
 * note starts; pitch and voice count under unison, restrike, bends, MPE and the mono modes; the
 * output ceiling; non-finite input; zero-length blocks; the pedal and all-notes-off; allocation
 * once the lists are grown; and huge matrix stretches. Pitch is read by measuredNote from the
 * autocorrelation near the render's end, so each script leaves the wanted note ringing there.
 * Loudness is compared through the rig's RMS over time windows given in seconds.
 */
#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <vector>

namespace playing_test
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

using testsupport::ProcessorRig;
using Event = ProcessorRig::Event;

juce::MidiMessage bend (int channel, int value) { return juce::MidiMessage::pitchWheel (channel, value); }
juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage cc (int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

/** Fundamental (as a MIDI note number) of the last 4096 samples, by the
    first strong peak of the normalised autocorrelation. A ringing string
    correlates above 0.998 at its period, while half the period can reach
    0.9 when a random burst leaves the fundamental weak: only a peak within
    1 % of the best counts, so the octave above is never taken. */
double measuredNote (const std::vector<float>& s)
{
    // The window ends 1,200 samples before the end, so the largest lag, 1,199, still reads inside
    // the vector: begin + 4,095 + 1,199 is two short of the size.
    const size_t window = 4096, begin = s.size() - window - 1200;
    const auto r = [&] (int lag)
    {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = begin; i < begin + window; ++i)
        {
            xy += (double) s[i] * s[i + (size_t) lag];
            xx += (double) s[i] * s[i];
            yy += (double) s[i + (size_t) lag] * s[i + (size_t) lag];
        }
        // The tiny constant keeps silence from dividing by zero.
        return xy / std::sqrt (xx * yy + 1e-30);
    };
    std::vector<double> values (1200, 0.0);
    double best = 0.0;
    // Lags 16 to 1,199 cover about 3,000 Hz down to 40 Hz at 48 kHz.
    for (int lag = 16; lag < 1200; ++lag)
        best = std::max (best, values[(size_t) lag] = r (lag));
    // Starts one past the first lag and stops one short of the last, so both neighbours of a
    // candidate peak exist.
    for (int lag = 17; lag < 1199; ++lag)
    {
        const double v = values[(size_t) lag];
        // The first local maximum within 1 % of the best is taken, scanning from short lags. A
        // string's true period then wins over its multiples, and a weaker half-period peak is
        // ignored.
        if (v >= 0.99 * best && v >= values[(size_t) lag - 1] && v >= values[(size_t) lag + 1])
        {
            const double a = values[(size_t) lag - 1], c = values[(size_t) lag + 1];
            // Parabolic interpolation through the peak and its two neighbours refines the lag to a
            // fraction of a sample.
            const double shift = 0.5 * (a - c) / (a - 2 * v + c);
            const double hz = sampleRate / (lag + shift);
            // Converts hertz to a MIDI note. A4 at 440 Hz has a period of about 109.09 samples at
            // 48 kHz and maps to 69.
            return 69.0 + 12.0 * std::log2 (hz / 440.0);
        }
    }
    // No qualifying peak was found.
    return -1.0;
}
} // namespace

TEST (Playing, ANoteOnAtSample37StartsThere)
{
    int onsets[2] {};
    for (int k = 0; k < 2; ++k)
    {
        ProcessorRig rig;
        // The second run delays the note-on by exactly 37 samples. The count of leading zero
        // samples then finds each onset.
        const auto out = rig.renderStereo (0.01, { { k * 37 / sampleRate, on (69) } });
        while (onsets[k] < (int) out.left.size() && out.left[(size_t) onsets[k]] == 0.0f)
            ++onsets[k];
    }
    // The first onset must come within 32 samples, and the second must follow exactly 37 later, so
    // the sample offset is kept exactly.
    EXPECT_LT (onsets[0], 32);
    EXPECT_EQ (onsets[1] - onsets[0], 37);
}

TEST (Playing, ScriptsGiveTheExpectedPitchAndVoiceCount)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, float>> settings;
        std::vector<Event> script;
        double expectedNote;
        int expectedVoices;
    };
    // 2,048 above centre is a quarter of the 8,192 steps up to full bend.
    const int quarterBendUp = 8192 + 2048; // +0.25 of the range
    const Case cases[] = {
        { "A4 in tune", {}, { { 0.0, on (69) } }, 69.0, 1 },
        { "three unison copies", { { "unison", 2.0f } }, { { 0.0, on (69) } }, 69.0, 3 },
        { "re-excite keeps one voice", {}, { { 0.0, on (69) }, { 0.1, on (69) } }, 69.0, 1 },
        { "new voice takes a second", { { "restrike", 1.0f } }, { { 0.0, on (69) }, { 0.1, on (69) } }, 69.0, 2 },
        { "bend 0x3FFF is +1 at the range", {}, { { 0.0, on (69) }, { 0.05, bend (1, 0x3FFF) } }, 71.0, 1 },
        { "bend range 12", { { "bendRange", 6.0f } }, { { 0.0, on (57) }, { 0.05, bend (1, 0x3FFF) } }, 69.0, 1 },
        { "MPE off: every bend is global", {}, { { 0.0, on (69) }, { 0.05, bend (3, 0x3FFF) } }, 71.0, 1 },
        { "MPE: member bend by the MPE range", { { "mpe", 1.0f } },
          { { 0.0, on (57, 3) }, { 0.05, bend (3, quarterBendUp) } }, 69.0, 1 },
        { "MPE: another member's bend leaves it", { { "mpe", 1.0f } },
          { { 0.0, on (57, 3) }, { 0.05, bend (4, quarterBendUp) } }, 57.0, 1 },
        { "MPE: the master bend is global", { { "mpe", 1.0f } },
          { { 0.0, on (57, 3) }, { 0.05, bend (1, 0x3FFF) } }, 59.0, 1 },
        { "mono returns to the held note", { { "voiceMode", 1.0f } },
          { { 0.0, on (60) }, { 0.1, on (64) }, { 0.2, off (64) } }, 60.0, 1 },
        { "legato returns to the held note", { { "voiceMode", 2.0f } },
          { { 0.0, on (60) }, { 0.1, on (64) }, { 0.2, off (64) } }, 60.0, 1 },
        { "mono sounds the newest key", { { "voiceMode", 1.0f } }, { { 0.0, on (60) }, { 0.1, on (64) } }, 64.0, 1 },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig (c.settings);
        const auto out = rig.renderStereo (0.45, c.script);
        // A tolerance of 0.15 semitones absorbs unison detune and the autocorrelation's
        // resolution.
        EXPECT_NEAR (measuredNote (out.left), c.expectedNote, 0.15) << c.name;
        // The voice count is read after the render, so it counts voices still active at its end.
        EXPECT_EQ (rig.processor.published.activeVoiceCount.load(), c.expectedVoices) << c.name;
    }
}

TEST (Playing, MonoReturnPlucksAndLegatoReturnDoesNot)
{
    double jump[3] {};
    for (int mode : { 1, 2 })
    {
        ProcessorRig rig ({ { "voiceMode", (float) mode } });
        const auto out = rig.renderStereo (0.5, { { 0.0, on (60) }, { 0.2, on (64) }, { 0.35, off (64) } });
        // Ratio of the RMS in the 20 ms after releasing 64 to the 20 ms before. A re-pluck raises
        // it, while a glide back to 60 leaves it near 1. jump[0] is unused.
        jump[mode] = out.rms (0.35, 0.37) / out.rms (0.33, 0.35);
    }
    EXPECT_GT (jump[1], 1.2) << "mono re-plucks";
    EXPECT_LT (jump[2], 1.1) << "legato only glides";
}

TEST (Playing, OutputStaysBelowTheCeilingWithAndWithoutLive)
{
    for (float live : { 1.0f, 0.0f })
    {
        // Seven unison copies of a low full-velocity chord is a worst case for the ceiling, in
        // both LIVE and non-LIVE paths.
        ProcessorRig rig ({ { "live", live }, { "unison", 7.0f } });
        std::vector<Event> chord;
        for (int note : { 36, 40, 43, 48 })
            chord.push_back ({ 0.0, juce::MidiMessage::noteOn (1, note, (juce::uint8) 127) });
        const auto out = rig.renderStereo (0.3, chord);
        float peak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
        EXPECT_LE (peak, 0.96605f) << "live " << live;
        EXPECT_GT (peak, 0.0f) << "live " << live;
        // The published meter peak must obey the same ceiling as the samples.
        EXPECT_LE (rig.processor.published.outputPeak[0].load(), 0.96605f);
    }
}

TEST (Playing, NonFiniteInputLeavesTheOutputFiniteAndSounding)
{
    ProcessorRig rig ({ { "blend", 0.5f } });
    rig.input = [] (juce::AudioBuffer<float>& buffer, int start)
    {
        // Corrupts every third input sample with NaN and infinity, alternating, in blocks starting
        // between 960 and 1,279 samples. With a blend of 0.5, input reaches the sound.
        if (start >= 960 && start < 1280)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); i += 3)
                    buffer.setSample (c, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                       : std::numeric_limits<float>::infinity());
    };
    const auto out = rig.renderStereo (0.3, { { 0.0, on (60) }, { 0.1, on (64) } });
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
    // The strings must still sound after the bad input, so it did not silence the voices.
    EXPECT_GT (out.rms (0.25, 0.3), 0.001);
    EXPECT_TRUE (std::isfinite (rig.processor.published.inputPeak.load()));
}

TEST (Playing, AZeroLengthBlockKeepsKeyboardNotesAndReleases)
{
    ProcessorRig rig;
    juce::AudioBuffer<float> empty (2, 0), block (2, blockSize);
    juce::MidiBuffer midi;

    rig.processor.keyboardState.noteOn (1, 60, 1.0f);
    // The key is held on the keyboard state before a zero-length block. It must survive that block
    // and start a voice in the next one.
    rig.processor.processBlock (empty, midi);
    rig.processor.processBlock (block, midi);
    EXPECT_EQ (rig.processor.published.activeVoiceCount.load(), 1);

    midi.addEvent (on (64), 0);
    // The zero-length block consumes this MIDI, so the following block receives none. The second
    // voice can therefore only come from the note-on being kept.
    rig.processor.processBlock (empty, midi); // a note-on in a block of no samples
    rig.processor.processBlock (block, midi);
    EXPECT_EQ (rig.processor.published.activeVoiceCount.load(), 2);
}

TEST (Playing, NoAllocationInABusyScenarioOnceTheListsAreGrown)
{
    ProcessorRig rig ({ { "unison", 1.0f } });
    std::vector<Event> script;
    // 24 notes, 10 ms apart, over channels 1 to 4, enough to grow the voice and note lists.
    for (int i = 0; i < 24; ++i)
        script.push_back ({ 0.01 * i, on (40 + i, 1 + i % 4) });
    script.push_back ({ 0.1, cc (64, 127) });
    script.push_back ({ 0.12, bend (1, 0x3000) });
    script.push_back ({ 0.13, cc (1, 90) });
    for (int i = 0; i < 24; i += 2)
        script.push_back ({ 0.15 + 0.002 * i, off (40 + i, 1 + i % 4) });
    script.push_back ({ 0.2, cc (64, 0) });
    // Controller 123 on channel 1 releases the notes still held at the end.
    script.push_back ({ 0.22, cc (123, 0) });

    // Every block's MIDI is built before counting.
    const int blocks = (int) (0.25 * sampleRate) / blockSize;
    std::vector<juce::MidiBuffer> perBlock ((size_t) blocks);
    for (const auto& e : script)
    {
        const int at = (int) std::lround (e.seconds * sampleRate);
        // Each event goes into the block holding its sample, at its offset within that block.
        perBlock[(size_t) (at / blockSize)].addEvent (e.message, at % blockSize);
    }
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto play = [&]
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi (perBlock[(size_t) b]);
            rig.processor.processBlock (buffer, midi);
        }
    };
    // A first pass grows the processor's lists. Its per-block MidiBuffer copies allocate, which is
    // why it runs before counting.
    play();
    juce::MidiBuffer reserved;
    // A buffer reserved in advance and refilled each block keeps the test's own MIDI handling from
    // allocating during the count.
    reserved.ensureSize (4096);
    testsupport::AllocationCounter counter;
    for (int b = 0; b < blocks; ++b)
    {
        reserved.clear();
        reserved.addEvents (perBlock[(size_t) b], 0, -1, 0);
        rig.processor.processBlock (buffer, reserved);
    }
    // Only allocations are checked here. Freeing is not counted.
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (Playing, PedalAndAllNotesOffReleaseWhatTheyShould)
{
    struct Case
    {
        const char* name;
        std::vector<Event> script;
        bool soundingAt05;
        bool soundingAt12;
    };
    const Case cases[] = {
        { "note-off releases", { { 0.0, on (60) }, { 0.05, off (60) } }, false, false },
        { "pedal holds", { { 0.0, cc (64, 127) }, { 0.0, on (60) }, { 0.05, off (60) } }, true, true },
        { "pedal up releases", { { 0.0, cc (64, 127) }, { 0.0, on (60) }, { 0.05, off (60) }, { 0.5, cc (64, 0) } }, true, false },
        { "controller 123 releases held notes", { { 0.0, on (60) }, { 0.0, on (64) }, { 0.5, cc (123, 0, 9) } }, true, false },
        { "controller 120 releases sustained notes",
          { { 0.0, cc (64, 127) }, { 0.0, on (60) }, { 0.05, off (60) }, { 0.5, cc (120, 0) } }, true, false },
    };
    for (const auto& c : cases)
    {
        ProcessorRig rig;
        const auto out = rig.renderStereo (1.3, c.script);
        // Levels are judged against the first 50 ms, so louder or softer presets do not change the
        // verdicts.
        const double start = out.rms (0.02, 0.05);
        // Sounding at 0.5 s means more than 2 % of the starting RMS, and at 1.2 s more than 0.1 %.
        EXPECT_EQ (out.rms (0.45, 0.5) > 0.02 * start, c.soundingAt05) << c.name;
        EXPECT_EQ (out.rms (1.2, 1.3) > 1.0e-3 * start, c.soundingAt12) << c.name;
    }
}

// The matrix can stretch a glide or a burst by 2^(4 x its sum): an input at a
// quarter of full scale with +24 dB of gain routed from Ext In asks for about
// 2^16 times the set length, past what a sample count in an int can hold. The
// stretched glide must still be a glide (not a jump to the new note), and the
// stretched burst must keep the string sounding and finite.
TEST (Playing, HugeMatrixStretchesOfGlideAndBurstStayLongAndFinite)
{
    struct Case
    {
        const char* name;
        const char* destination;
        std::initializer_list<std::pair<const char*, float>> settings;
        double expectedNote;
    };
    const Case cases[] = {
        { "a glide stretched past two billion samples barely moves", "glide",
          { { "voiceMode", 1.0f }, { "glide", 1.0f }, { "extGain", 24.0f } }, 48.0 },
        { "a burst stretched past two billion samples keeps sounding", "burstlen", { { "extGain", 24.0f } }, 72.0 },
    };
    for (const auto& c : cases)
    {
        ProcessorRig rig (c.settings);
        const int ext = rig.processor.pins.getLayout().findSource ("ext");
        const int destination = rig.processor.pins.getLayout().findDestination (c.destination);
        ASSERT_GE (ext, 0);
        ASSERT_GE (destination, 0);
        // A pin of 1.0 from Ext In with constant input of 0.25 at +24 dB pushes the stretch far
        // past what an int sample count holds.
        rig.processor.pins.setPin (false, ext, destination, 1.0f);
        rig.input = [] (juce::AudioBuffer<float>& buffer, int)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.25f);
        };
        const auto out = rig.renderStereo (0.6, { { 0.0, on (48) }, { 0.05, on (72) } });
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.left[i])) << c.name << " at " << i;
        EXPECT_GT (out.rms (0.5, 0.6), 1.0e-4) << c.name;
        // Only the glide case measures pitch: from 48 towards 72, it must stay below 49 after half
        // a second.
        if (c.expectedNote == 48.0)
        {
            EXPECT_LT (measuredNote (out.left), 49.0) << c.name;
        }
    }
}

} // namespace playing_test

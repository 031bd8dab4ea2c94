#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <memory>
#include <vector>

namespace modulation_effects_playing_test
{

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 64;

/** The whole instrument playing one held note. */
struct PlayingRig
{
    std::unique_ptr<OrvoProcessor> processor = std::make_unique<OrvoProcessor>();

    void set (const char* id, float plainValue) { testsupport::setParameter (*processor, id, plainValue); }
    void prepare() { testsupport::prepare (*processor, fs, blockSize); }

    /** Renders seconds of audio (left channel), the note starting at once. */
    std::vector<float> play (double seconds, int note = 45)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (4, blockSize);
        for (int start = 0; start < (int) (seconds * fs); start += blockSize)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            processor->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }
};
} // namespace

TEST (ModulationEffectsPlaying, InLiveOddEvenMovesTheVoicesOddAndEvenHarmonicsInOppositePhase)
{
    // A2 (110 Hz) with the harmonic tremolo at full depth, 1 Hz: in windows of
    // 100 ms the second harmonic's level against the first's swings widely
    // (one rises as the other falls); without the tremolo they keep their
    // balance.
    const auto swing = [] (bool on)
    {
        PlayingRig rig;
        rig.set ("live", 1.0f);
        rig.set ("htOn", on ? 1.0f : 0.0f);
        rig.set ("htMode", 0.0f);
        rig.set ("htDepth", 1.0f);
        rig.set ("htRate", 1.0f);
        rig.prepare();
        EXPECT_EQ (rig.processor->getLatencySamples(), 0);
        const auto out = rig.play (1.6);
        std::vector<double> ratio;
        for (int start = (int) (0.3 * fs); start + 4800 <= (int) out.size(); start += 2400)
        {
            const double first = std::abs (testsupport::demodulate (out, fs, 110.0, start, 4800));
            const double second = std::abs (testsupport::demodulate (out, fs, 220.0, start, 4800));
            ratio.push_back (second / first);
        }
        const auto [low, high] = std::minmax_element (ratio.begin(), ratio.end());
        return *high / *low;
    };
    EXPECT_GT (swing (true), 8.0);
    EXPECT_LT (swing (false), 2.0);
}

TEST (ModulationEffectsPlaying, AllFourOnAndModulatedAllocateNothing)
{
    PlayingRig rig;
    for (const char* id : { "htOn", "trOn", "chOn", "flOn" })
        rig.set (id, 1.0f);
    rig.set ("htKeyTrack", 1.0f);
    rig.set ("flKeyTrack", 0.5f);
    rig.prepare();
    rig.play (0.2); // sounding, lists grown to their working size

    const int wheelRow = 14; // Mod Wheel
    juce::AudioBuffer<float> buffer (4, blockSize);
    // The host's MIDI buffer is the test's own: it keeps its storage from
    // block to block, as a host's does, so only the instrument is counted.
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    testsupport::AllocationCounter counter;
    for (int b = 0; b < 64; ++b)
    {
        // The wheel into the eight effect columns of these four, changing
        // every block, while the modes and the LIVE switch move too.
        rig.processor->pins.setPin (false, wheelRow, 63 + b % 10, 0.5f * ((b / 10) % 2 == 0 ? 1.0f : -1.0f));
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 7) % 128), 0);
        if (b % 16 == 8)
        {
            rig.set ("htMode", (float) ((b / 16) % 3));
            rig.set ("chMode", (float) ((b / 16) % 3));
            rig.set ("chVoices", (float) ((b / 16) % 4));
            rig.set ("flMode", (float) ((b / 16) % 4));
            rig.set ("trShape", (float) ((b / 16) % 2));
        }
        if (b == 40)
            rig.set ("live", 0.0f);
        buffer.clear();
        rig.processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, blockSize - 1)));
}

} // namespace modulation_effects_playing_test

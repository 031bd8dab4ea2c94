#include <gtest/gtest.h>

#include "engine/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "engine/VoiceRig.h"

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;
constexpr int velocityRow = 13, wheelRow = 14, exciterLevelColumn = 7, ampLevelColumn = 21;

// One voice on its own context, playing through the real route list: the
// matrix reaches its destinations in the rendered audio.
struct VoiceMatrixTest : ::testing::Test
{
    testsupport::VoiceRig rig { fs, blockSize };
    qv::matrix::PinState pins { *rig.layout };
    std::atomic<float> morph { 0.0f };

    VoiceMatrixTest()
    {
        rig.parameters.morph = &morph;
        rig.routes.prepare (*rig.layout);
        rig.routes.rebuild (pins);
    }

    void pin (int source, int destination, float a, float b)
    {
        pins.setPin (false, source, destination, a);
        pins.setPin (true, source, destination, b);
        rig.routes.rebuild (pins);
    }

    void setWheel (float value)
    {
        juce::FloatVectorOperations::fill (rig.globals.getWritePointer (globalchannel::modWheel), value, blockSize);
    }

    /** Plays a note (the same burst every time) and returns the RMS of its
        first 120 ms after 20 ms. */
    double playNote (float velocity)
    {
        rig.noteCounter = 0;
        rig.start (57, velocity);
        const auto x = rig.renderLeft ((int) (0.12 * fs));
        double sum = 0.0;
        const auto from = (size_t) (0.02 * fs);
        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (x.size() - from));
    }
};

TEST_F (VoiceMatrixTest, WheelIntoAmpLevelAtDepthMinusOneSilencesTheNoteWithTheWheelUp)
{
    setWheel (1.0f);
    const double open = playNote (0.8f);
    ASSERT_GT (open, 1e-3);

    pin (wheelRow, ampLevelColumn, -1.0f, -1.0f);
    EXPECT_LT (playNote (0.8f), open * 1e-4);

    setWheel (0.0f); // the same pin with the wheel down lets the note through
    EXPECT_NEAR (playNote (0.8f) / open, 1.0, 1e-3);
}

TEST_F (VoiceMatrixTest, MorphMovesFromSilentAtAToFullAtB)
{
    setWheel (1.0f);
    const double full = playNote (0.8f);
    ASSERT_GT (full, 1e-3);

    pin (wheelRow, ampLevelColumn, -1.0f, 0.0f);
    struct Case { float morph; double relative; double tolerance; };
    const Case cases[] = { { 0.0f, 0.0, 1e-4 }, { 0.25f, 0.25, 0.01 }, { 0.5f, 0.5, 0.01 }, { 1.0f, 1.0, 1e-3 } };
    for (const auto& c : cases)
    {
        morph.store (c.morph);
        EXPECT_NEAR (playNote (0.8f) / full, c.relative, c.tolerance) << "morph " << c.morph;
    }
}

TEST_F (VoiceMatrixTest, VelocityReachesTheExciterLevelThroughTheDefaultPin)
{
    const double loud = playNote (1.0f);
    ASSERT_GT (loud, 1e-3);
    EXPECT_NEAR (playNote (0.25f) / loud, 0.25, 0.01);

    // Without the default pin velocity no longer sets the level.
    pin (velocityRow, exciterLevelColumn, 0.0f, 0.0f);
    EXPECT_NEAR (playNote (0.25f) / playNote (1.0f), 1.0, 0.01);
}

// The whole processor: pins edited while notes play.
struct MatrixAudioTest : ::testing::Test
{
    std::unique_ptr<OrvoProcessor> processor = std::make_unique<OrvoProcessor>();

    MatrixAudioTest() { processor->prepareToPlay (fs, blockSize); }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (4, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90), 3);
            }
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }
};

TEST_F (MatrixAudioTest, ChangingPinsWhilePlayingAllocatesNothing)
{
    play (8); // sounding, and the lists have grown to their working size
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    testsupport::AllocationCounter counter;
    for (int b = 0; b < 24; ++b)
    {
        processor->pins.setPin (b % 2 == 1, wheelRow, b, 0.5f);
        processor->pins.setPin (false, wheelRow, 63 + b % 18, 0.25f); // effects: the global router runs
        processor->pins.setPin (false, wheelRow, 55 + b % 6, 0.25f);  // follower times: per-sample followers
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, blockSize - 1)));
}
} // namespace

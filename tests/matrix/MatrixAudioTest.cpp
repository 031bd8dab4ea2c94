#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "engine/voice/VoiceRig.h"

namespace matrix_audio_test
{

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;
// Rows and columns found by id, as the editor and the saved pins name them.
const auto indexLayout = strings::makeMatrixLayout();
const int velocityRow = indexLayout->findSource ("vel"), wheelRow = indexLayout->findSource ("wheel");
const int exciterLevelColumn = indexLayout->findDestination ("exclevel"), ampLevelColumn = indexLayout->findDestination ("level");

// One voice on its own context, playing through the real route list: the
// matrix reaches its destinations in the rendered audio.
struct VoiceMatrixTest : ::testing::Test
{
    testsupport::VoiceRig rig { fs, blockSize };
    qv::matrix::PinState pins { *rig.layout };

    VoiceMatrixTest()
    {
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
        rig.set ("morph", c.morph);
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

TEST_F (VoiceMatrixTest, EveryGlobalRowReachesTheVoice)
{
    // Each row shared by all notes, at 1 through a depth of -1 into Amp
    // Level, silences the note; at 0 it lets the note through unchanged.
    struct Case
    {
        const char* name;
        int row, channel;
    };
    const Case cases[] = { { "Ext In", 3, globalchannel::externalInput }, { "Follower 1", 8, globalchannel::firstFollower },
                           { "Follower 3", 10, globalchannel::firstFollower + 2 }, { "Joystick X", 11, globalchannel::joystickX },
                           { "Joystick Y", 12, globalchannel::joystickY }, { "Mod Wheel", wheelRow, globalchannel::modWheel },
                           { "Macro 1", 17, globalchannel::firstMacro }, { "Macro 4", 20, globalchannel::firstMacro + 3 } };
    const double open = playNote (0.8f);
    ASSERT_GT (open, 1e-3);
    for (const auto& c : cases)
    {
        pin (c.row, ampLevelColumn, -1.0f, -1.0f);
        EXPECT_NEAR (playNote (0.8f) / open, 1.0, 1e-6) << c.name << " at 0";
        juce::FloatVectorOperations::fill (rig.globals.getWritePointer (c.channel), 1.0f, blockSize);
        EXPECT_LT (playNote (0.8f), open * 1e-4) << c.name << " at 1";
        rig.globals.clear (c.channel, 0, blockSize);
        pin (c.row, ampLevelColumn, 0.0f, 0.0f);
    }
}

TEST_F (VoiceMatrixTest, StringRowPansWithTheStringLevel)
{
    // String into Pan: a loud string sits far right, one fallen below -60 dB
    // full scale sits in the centre.
    constexpr int stringRow = 0, panColumn = 22;
    rig.set ("decay", 0.5f);
    pin (stringRow, panColumn, 1.0f, 1.0f);
    rig.start (57, 1.0f);
    const auto [left, right] = rig.render ((int) (0.7 * fs));
    const auto ratio = [&] (double from, double to)
    {
        double l = 0.0, r = 0.0;
        for (auto i = (size_t) (from * fs); i < (size_t) (to * fs); ++i)
        {
            l += (double) left[i] * left[i];
            r += (double) right[i] * right[i];
        }
        return std::sqrt (r / l);
    };
    EXPECT_GT (ratio (0.01, 0.04), 3.0) << "loud: far right";
    EXPECT_NEAR (ratio (0.6, 0.7), 1.0, 0.02) << "below -60 dB: centred";
}

TEST_F (VoiceMatrixTest, FilterCutoffFollowsItsRouteSampleBySample)
{
    rig.useFilters();
    rig.setFilter (qv::filters::Parameters::f1type, (float) qv::filters::typeLadder);
    rig.setFilter (qv::filters::Parameters::f1cutoff, 2000.0f);
    const auto play = [&]
    {
        rig.noteCounter = 0;
        rig.start (57, 0.8f);
        return rig.renderLeft ((int) (0.1 * fs));
    };
    const auto unrouted = play();
    const auto relativeLevel = [&] (const std::vector<float>& x)
    {
        double sum = 0.0, reference = 0.0;
        for (size_t i = (size_t) (0.02 * fs); i < x.size(); ++i)
        {
            sum += (double) x[i] * x[i];
            reference += (double) unrouted[i] * unrouted[i];
        }
        return std::sqrt (sum / reference);
    };

    // The wheel takes the cutoff down five octaves, below the fundamental.
    constexpr int filter1CutoffColumn = 10;
    pin (wheelRow, filter1CutoffColumn, -1.0f, -1.0f);
    EXPECT_EQ (play(), unrouted) << "the wheel at rest moves nothing";

    setWheel (1.0f);
    const double dark = relativeLevel (play());
    EXPECT_LT (dark, 0.3) << "the wheel up darkens the note";

    // Up for the first half of every block only: half the time dark.
    setWheel (0.0f);
    juce::FloatVectorOperations::fill (rig.globals.getWritePointer (globalchannel::modWheel), 1.0f, blockSize / 2);
    const double half = relativeLevel (play());
    EXPECT_GT (half, dark + 0.1);
    EXPECT_LT (half, 0.95) << "the second halves stay bright";
}

TEST_F (VoiceMatrixTest, EnvelopeStageRouteStretchesTheDecay)
{
    // Env 1 rises in its shortest attack (1 ms), then falls from 1 to 0 in
    // 0.1 s; the wheel through a depth of 0.25 into its decay doubles that,
    // so halfway through it stands at 0.5.
    rig.set ("env1mode", (float) qv::envelope::modeADSR);
    rig.set ("env1attack", 0.001f);
    rig.set ("env1decay", 0.1f);
    rig.set ("env1sustain", 0.0f);
    rig.set ("env1level", 1.0f);
    rig.set ("env1loop", 0.0f);
    constexpr int env1DecayColumn = 26;
    pin (wheelRow, env1DecayColumn, 0.25f, 0.25f);

    struct Case
    {
        float wheel, expectedLevel;
    };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 0.5f } })
    {
        setWheel (c.wheel);
        rig.start (57, 0.8f);
        rig.renderLeft ((int) (0.101 * fs) + 1);
        EXPECT_NEAR (rig.voice().envelope (0).getLevel(), c.expectedLevel, 0.01f) << "wheel " << c.wheel;
    }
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

} // namespace matrix_audio_test

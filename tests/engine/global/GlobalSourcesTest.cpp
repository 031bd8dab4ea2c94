#include <gtest/gtest.h>

#include "engine/global/GlobalSourcesRig.h"
#include "plugin/OrvoProcessor.h"
#include "engine/global/GlobalChannels.h"
#include "support/AllocationCounter.h"

namespace global_sources_test
{

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

struct GlobalSourcesTest : ::testing::Test
{
    globalrig::GlobalSourcesRig rig { fs, blockSize };
    juce::AudioBuffer<float> io { 4, blockSize }; // Input L R, Sidechain L R

    void set (const char* id, float realValue)
    {
        ASSERT_NE (rig.tree.getParameter (id), nullptr) << id;
        rig.set (id, realValue);
    }

    void fillInput (int channel, float value)
    {
        for (int i = 0; i < blockSize; ++i)
            io.setSample (channel, i, value);
    }

    // Renders the global sources over the given number of sub-blocks.
    void render (int subBlocks)
    {
        for (int b = 0; b < subBlocks; ++b)
            rig.render (io, 0, blockSize);
    }

    float last (int channel) const { return rig.last (channel, blockSize); }
};

TEST_F (GlobalSourcesTest, FollowerLevelTracksTheInputLoudness)
{
    struct Case { float inputDb; float level; float tolerance; };
    const Case cases[] = { { 0.0f, 1.0f, 1e-3f }, { -30.0f, 0.5f, 2e-3f }, { -66.0f, 0.0f, 1e-6f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputDb);
        rig.prepare (fs, blockSize);
        io.clear();
        fillInput (0, juce::Decibels::decibelsToGain (c.inputDb));
        fillInput (1, juce::Decibels::decibelsToGain (c.inputDb));
        render (20); // 0.2 s
        for (int f = 1; f <= 3; ++f)
            EXPECT_NEAR (last (f), c.level, c.tolerance) << "follower " << f;
        EXPECT_NEAR (rig.followers[0].getLevel(), c.level, c.tolerance);
    }
}

TEST_F (GlobalSourcesTest, ExternalInputChannelChoiceAndPeak)
{
    struct Case { const char* what; float left, right; int bus, channels; float expected; };
    const Case cases[] = {
        { "sum of a centred signal", 0.5f, 0.5f, 0, 0, 0.5f },
        { "difference of a centred signal is silent", 0.5f, 0.5f, 0, 3, 0.0f },
        { "left", 0.5f, -0.25f, 0, 1, 0.5f },
        { "right", 0.5f, -0.25f, 0, 2, -0.25f },
        { "difference", 0.5f, -0.25f, 0, 3, 0.375f },
        { "sidechain only hears the sidechain", 0.5f, 0.5f, 1, 0, 0.1f },
        { "both buses add", 0.5f, 0.5f, 2, 0, 0.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        io.clear();
        fillInput (0, c.left);
        fillInput (1, c.right);
        fillInput (2, 0.1f);
        fillInput (3, 0.1f);
        set ("extBus", (float) c.bus);
        set ("extChannels", (float) c.channels);
        rig.inputPeak.store (0.0f);
        render (1);
        EXPECT_NEAR (last (0), c.expected, 1e-6f);
        EXPECT_NEAR (rig.inputPeak.load(), std::abs (c.expected), 1e-6f);
    }

    set ("extBus", 0.0f);
    set ("extChannels", 0.0f);
    set ("extGain", -6.0f);
    render (1);
    EXPECT_NEAR (last (0), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 1e-6f);
}

TEST_F (GlobalSourcesTest, ControlsGlideWithTwentyMillisecondSmoothing)
{
    set ("macro2", 1.0f);
    set ("joyY", -1.0f);
    render (1);
    // After 512 samples at 48 kHz (10.7 ms) a 20 ms one-pole has covered 1 - e^(-0.533).
    const float covered = 1.0f - std::exp (-blockSize / (0.02f * (float) fs));
    EXPECT_NEAR (last (8), covered, 1e-3f);
    EXPECT_NEAR (last (5), -covered, 1e-3f);
    render (20);
    EXPECT_NEAR (last (8), 1.0f, 1e-4f);
    EXPECT_NEAR (last (4), 0.0f, 1e-6f);
    EXPECT_EQ (last (11), 1.0f);
    EXPECT_EQ (last (12), 1.0f);
}

TEST_F (GlobalSourcesTest, RoutedFollowerTimesRunPerSampleAndPublishTheSubBlockPeak)
{
    // Mod wheel at 0 into Follower 1 Attack makes the followers run one sample at a time.
    rig.pins.setPin (false, 14, 55, 1.0f);
    rig.pins.setPin (true, 14, 55, 1.0f);

    io.clear();
    for (int i = 0; i < blockSize; ++i)
    {
        const float x = i == 300 ? 0.9f : 0.1f;
        io.setSample (0, i, x);
        io.setSample (1, i, x);
    }
    testsupport::AllocationCounter counter;
    render (4);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_NEAR (rig.followers[0].getPeak(), 0.9f, 1e-6f);
    EXPECT_GT (last (1), 0.0f);
}
} // namespace

// A malformed controller must not drive the wheel out of its 0..1 range, and
// one cut short has no value to give: it is ignored, as the note handler does.
TEST_F (GlobalSourcesTest, ModWheelReadsOnlyWholeSevenBitControllers)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        float settlesAt;
    };
    const Case cases[] = {
        { "an ordinary wheel message", { 0xB0, 0x01, 0x40 }, 64.0f / 127.0f },
        { "a value byte with its top bit set keeps its 7 bits", { 0xB0, 0x01, 0xFF }, 1.0f },
        { "a controller number with its top bit set is still the wheel", { 0xB3, 0x81, 0x20 }, 32.0f / 127.0f },
        { "a message without its value byte is ignored", { 0xB0, 0x01 }, 0.0f },
    };
    // A long block, so that the wheel's 20 ms smoothing reaches the value a
    // message sets well within it.
    constexpr int longBlock = 3 * 8192;
    juce::AudioBuffer<float> buffer (4, longBlock);
    buffer.clear();
    for (const auto& c : cases)
    {
        globalrig::GlobalSourcesRig fresh (fs, longBlock);
        juce::MidiBuffer midi;
        midi.addEvent (c.bytes.data(), (int) c.bytes.size(), 10);
        fresh.render (buffer, 0, longBlock, &midi);
        const auto& wheel = fresh.sources.getChannels();
        for (int i = 0; i < longBlock; ++i)
        {
            const float value = wheel.getSample (globalchannel::modWheel, i);
            ASSERT_GE (value, 0.0f) << c.name;
            ASSERT_LE (value, 1.0f) << c.name;
        }
        EXPECT_NEAR (fresh.last (globalchannel::modWheel, longBlock), c.settlesAt, 1.0e-4f) << c.name;
    }
}

// A finite but enormous input (a broken plug-in before us, a bad cable model)
// must not overflow a follower's filter into a state it never leaves.
TEST (GlobalSourcesInProcessor, AHugeInputLeavesTheFollowersWorking)
{
    OrvoProcessor processor;
    const auto set = [&] (const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    };
    // At 44.1 kHz the highest high-pass sits near 0.45 of the sample rate,
    // where its gain at the top of the band is largest.
    processor.prepareToPlay (44100.0, blockSize);
    for (const char* id : { "fol1filter", "fol2filter", "fol3filter" })
        set (id, 2.0f); // high-pass
    for (const char* id : { "fol1freq", "fol2freq", "fol3freq" })
        set (id, 20000.0f);
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    const auto play = [&] (float amplitude, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, i % 2 == 0 ? amplitude : -amplitude);
            processor.processBlock (buffer, midi);
        }
    };
    play (std::numeric_limits<float>::max(), 4);
    play (0.5f, 40);
    for (int f = 0; f < 3; ++f)
    {
        const float level = processor.followers[(size_t) f].getLevel();
        EXPECT_TRUE (std::isfinite (level)) << "follower " << f + 1;
        // -6 dB on the follower's -60..0 dB scale.
        EXPECT_NEAR (level, 0.9f, 0.01f) << "follower " << f + 1 << " follows a -6 dB input again";
    }
}

} // namespace global_sources_test

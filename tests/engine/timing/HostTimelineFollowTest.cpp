#include <gtest/gtest.h>

#include "engine/SimulatedTransport.h"
#include "engine/timing/TempoStep.h"
#include "params/ParameterLayout.h"
#include "support/BareProcessor.h"

#include <functional>

namespace host_timeline_follow_test
{

using testsupport::ScriptedPlayHead;
using testsupport::SimulatedTransport;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 512;

void setRaw (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Envelope 1 as a free Trapezoid synced to 1 + 1/2 + 1 + 1/2 quarter notes:
    a period of three quarter notes, which a one-bar loop does not divide. */
void makeFreeSyncedTrapezoid (juce::AudioProcessorValueTreeState& tree)
{
    setRaw (tree, "env1mode", 5.0f);
    setRaw (tree, "env1trigger", 1.0f);
    setRaw (tree, "env1sync", 1.0f);
    setRaw (tree, "env1attackDiv", 9.0f);
    setRaw (tree, "env1holdDiv", 6.0f);
    setRaw (tree, "env1decayDiv", 9.0f);
    setRaw (tree, "env1offDiv", 6.0f);
}
} // namespace

TEST (HostTimelineFollow, FreeRunningSyncedEnvelopesAndTheirPositionFollowAHostLoop)
{
    struct Case
    {
        const char* name;
        std::function<void (SimulatedTransport&)> setUp;
        std::function<void (SimulatedTransport&, int block)> beforeBlock;
        int blocks;
    };
    const Case cases[] = {
        { "one-bar loop ending inside a block",
          [] (SimulatedTransport& t) { t.looping = true; t.loopStart = 0.0; t.loopEnd = 4.0; t.sample = 96000 - 40 * blockLength - 100; },
          [] (SimulatedTransport&, int) {}, 120 },
        { "jump to another bar",
          [] (SimulatedTransport& t) { t.sample = 5000; },
          [] (SimulatedTransport& t, int block) { if (block == 30) t.sample = 1000003; }, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The free runners as the voices own them, and their tempo step.
        testsupport::BareProcessor bare;
        juce::AudioProcessorValueTreeState tree (bare, nullptr, "OrvoPL7", qv::params::createInstrumentLayout());
        qv::timing::TempoStep::Runners runners;
        qv::timing::TempoStep::RunnerParameters envelopes;
        for (int e = 0; e < 4; ++e)
            envelopes[(size_t) e].attach (tree, e);
        for (auto& runner : runners)
            runner.prepare (rate);
        qv::timing::TempoStep step (runners, envelopes);
        step.prepare (rate, blockLength);
        makeFreeSyncedTrapezoid (tree);

        SimulatedTransport transport;
        c.setUp (transport);
        ScriptedPlayHead playHead;

        // A runner placed afresh at the host's position is where the
        // stepped runner must be after every block.
        qv::envelope::Parameters envelope;
        envelope.attach (tree, 0);
        qv::envelope::FreeRunner reference;
        reference.prepare (rate);

        juce::MidiBuffer midi;
        const auto& follower = step.getFollower();
        int blocksCheckedAfterAJump = 0;
        for (int block = 0; block < c.blocks; ++block)
        {
            c.beforeBlock (transport, block);
            playHead.info = transport.info();
            // The block loop's steps: the tempo step, then each sub-block
            // ends where the host's timeline jumps.
            step.run (midi, blockLength, &playHead);
            for (int start = 0; start < blockLength;)
            {
                step.followJumpAt (start);
                const int end = follower.jumpBefore (start, blockLength);
                step.advanceFreeRunners (end - start);
                start = end;
            }
            const auto hostPositions = transport.play (blockLength);

            // The beat positions are the host's, across the wrap too.
            for (int k = 0; k < blockLength; ++k)
                ASSERT_NEAR (follower.getBeatPositions()[k], hostPositions[(size_t) k], 1e-12) << block << " " << k;

            const auto& runner = runners[0];
            ASSERT_TRUE (runner.isRunning());
            reference.placeAt (envelope, 120.0, transport.sample);
            ASSERT_NEAR (runner.getEnvelope().getLevel(), reference.getEnvelope().getLevel(), 1e-4)
                << "block " << block << " host sample " << transport.sample;

            if (follower.getTimeline().jumpedAtStart
                || follower.jumpBefore (0, blockLength) < blockLength)
                ++blocksCheckedAfterAJump;
        }
        // The start, and the wrap or the jump.
        EXPECT_EQ (blocksCheckedAfterAJump, 2);
        // Envelopes that do not run free are left alone.
        EXPECT_FALSE (runners[1].isRunning());
    }
}

} // namespace host_timeline_follow_test

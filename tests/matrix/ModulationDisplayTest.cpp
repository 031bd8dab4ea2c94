/*
 * Drives a ModulationDisplay the way the processor does. Each block rebuilds the routes, asks
 * beginBlock whether the global router must run, evaluates the global and voice routers once per
 * sample, and then publishes through endBlock. The tests check which columns only global rows
 * reach, and when a slot is active or fresh. They also cover how the minimum and maximum window
 * restarts on finishPoll or a change of feeding router, and when the generation moves. Finally
 * they check that the real processor publishes without allocating and that polling from another
 * thread sees no negative minimum.
 */
#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "matrix/MatrixTables.h"
#include "matrix/ModulationDisplay.h"
#include "support/AllocationCounter.h"

#include <thread>

namespace modulation_display_test
{

namespace
{
using qv::matrix::ModulationDisplay;
using qv::matrix::Router;

/** The instrument's layout with its routes, a global router, one voice's
    router and the display, driven block by block as the processor does. */
struct ModulationDisplayTest : ::testing::Test
{
    // The members below read *layout while they are built, so layout must stay declared before
    // them.
    std::unique_ptr<qv::matrix::Layout> layout = strings::makeMatrixLayout();
    qv::matrix::PinState pins { *layout };
    qv::matrix::RouteList routes;
    Router global, voice;
    ModulationDisplay display { *layout };
    // One value per source row; block() sets only wheel and velocity, and the rest stay 0.
    std::vector<float> sources = std::vector<float> ((size_t) layout->numSources(), 0.0f);

    const int wheel = layout->findSource ("wheel");
    const int velocity = layout->findSource ("vel");
    const int pan = layout->findDestination ("pan");
    const int exciterLevel = layout->findDestination ("exclevel");
    const int reverbMix = layout->findDestination ("rvmix");

    ModulationDisplayTest()
    {
        routes.prepare (*layout);
        global.prepare (*layout);
        voice.prepare (*layout);
    }

    // The same depth goes into both pin sets, so morph leaves the routed value unchanged.
    void setBoth (int s, int d, float depth)
    {
        pins.setPin (false, s, d, depth);
        pins.setPin (true, s, d, depth);
    }

    /** One block: the wheel takes each of the given values for one sample. */
    bool block (std::initializer_list<float> wheelValues, bool voiceSounds, float morph = 0.0f)
    {
        routes.rebuild (pins);
        // A null router tells the display that no voice is sounding.
        Router* voiceRouter = voiceSounds ? &voice : nullptr;
        const bool runGlobal = display.beginBlock (routes, global, voiceRouter);
        // Each wheel value drives one sample of the routers.
        for (const float v : wheelValues)
        {
            sources[(size_t) wheel] = v;
            // Velocity stays at 0.8 so the default Velocity to Exciter Level route has a non-zero
            // input.
            sources[(size_t) velocity] = 0.8f;
            if (runGlobal)
                global.evaluate (routes, sources.data(), morph);
            if (voiceSounds)
                voice.evaluate (routes, sources.data(), morph);
        }
        display.endBlock (routes, morph, voiceRouter);
        return runGlobal;
    }

    const ModulationDisplay::Slot& slot (int d) const { return display.slot (d); }
};
} // namespace

TEST_F (ModulationDisplayTest, OnlyGlobalSourcesReachTheEffectAndFollowerTimeColumns)
{
    for (int d = 0; d < layout->numDestinations(); ++d)
    {
        // These are the columns per-note rows are blocked from: follower times 55–60 and effects
        // 63–80.
        const bool expected = (d >= 55 && d <= 60) || (d >= 63 && d <= 80);
        EXPECT_EQ (display.isGlobalOnly (d), expected) << layout->destinations[(size_t) d].id;
    }
}

TEST_F (ModulationDisplayTest, PerNoteRouteIsPublishedOnlyWhileAVoiceSounds)
{
    // The default pins route Velocity into Exciter Level.
    EXPECT_FALSE (block ({ 0.0f }, false));
    EXPECT_TRUE (slot (exciterLevel).active.load());
    // The default route is active from the pins alone, but with no voice no router has fed it, so
    // it isn't fresh.
    EXPECT_FALSE (slot (exciterLevel).fresh.load());

    block ({ 0.0f }, true);
    EXPECT_TRUE (slot (exciterLevel).fresh.load());
    EXPECT_EQ (slot (exciterLevel).value.load(), voice.value (exciterLevel));
    EXPECT_EQ (slot (pan).fresh.load(), false);
}

TEST_F (ModulationDisplayTest, WindowCoversTheBlocksSinceTheLastPoll)
{
    setBoth (wheel, pan, 0.5f);
    // At depth 0.5, wheel values 0.2 and 0.8 give 0.1 and 0.4, and the last sample, 0.4, is the
    // shown value.
    block ({ 0.2f, 0.8f }, true);
    EXPECT_FLOAT_EQ (slot (pan).minimum.load(), 0.1f);
    EXPECT_FLOAT_EQ (slot (pan).maximum.load(), 0.4f);
    EXPECT_FLOAT_EQ (slot (pan).value.load(), 0.4f);

    block ({ 0.5f }, true);
    // Without a poll the window spans every block since the last one: 0.25 falls inside 0.1–0.4,
    // so only the value moves.
    EXPECT_FLOAT_EQ (slot (pan).minimum.load(), 0.1f);
    EXPECT_FLOAT_EQ (slot (pan).maximum.load(), 0.4f);
    EXPECT_FLOAT_EQ (slot (pan).value.load(), 0.25f);

    // finishPoll starts a new window, so 0.6 and 0.7 give a window of 0.3 to 0.35.
    display.finishPoll();
    block ({ 0.6f, 0.7f }, true);
    EXPECT_FLOAT_EQ (slot (pan).minimum.load(), 0.3f);
    EXPECT_FLOAT_EQ (slot (pan).maximum.load(), 0.35f);

    // The feeding router changes (the voice ends, the global router takes
    // over): the window restarts.
    block ({ 0.0f, 1.0f }, false);
    EXPECT_TRUE (slot (pan).fresh.load());
    EXPECT_FLOAT_EQ (slot (pan).minimum.load(), 0.0f);
    EXPECT_FLOAT_EQ (slot (pan).maximum.load(), 0.5f);
}

TEST_F (ModulationDisplayTest, RouteInSetBOnlyTurnsActiveWithMorph)
{
    pins.setPin (true, wheel, pan, 0.5f);
    block ({ 0.5f }, true, 0.0f);
    EXPECT_FALSE (slot (pan).active.load());
    // A route only in set B has no effect at morph 0, so the slot stays inactive and the
    // generation stays put.
    const auto generation = display.getGeneration();

    block ({ 0.5f }, true, 0.0f);
    EXPECT_EQ (display.getGeneration(), generation);

    block ({ 0.5f }, true, 0.25f);
    EXPECT_TRUE (slot (pan).active.load());
    // At morph 0.25 the route comes in, the slot turns active and the generation rises by exactly
    // one.
    EXPECT_EQ (display.getGeneration(), generation + 1);
}

TEST_F (ModulationDisplayTest, GlobalRouteRunsTheGlobalRouterAndIsClearedWhenItGoes)
{
    setBoth (wheel, reverbMix, 1.0f);
    // The result is true because a route into an effect column makes beginBlock ask for the global
    // router.
    EXPECT_TRUE (block ({ 0.3f, 0.6f }, false));
    EXPECT_TRUE (slot (reverbMix).active.load());
    EXPECT_TRUE (slot (reverbMix).fresh.load());
    EXPECT_FLOAT_EQ (slot (reverbMix).value.load(), 0.6f);
    EXPECT_FLOAT_EQ (slot (reverbMix).minimum.load(), 0.3f);

    // A voice sounding changes nothing for a column only global rows reach.
    block ({ 0.6f }, true);
    EXPECT_TRUE (slot (reverbMix).fresh.load());
    EXPECT_FLOAT_EQ (slot (reverbMix).minimum.load(), 0.3f);

    setBoth (wheel, reverbMix, 0.0f);
    EXPECT_FALSE (block ({ 0.6f }, true));
    EXPECT_FALSE (slot (reverbMix).active.load());
    EXPECT_FALSE (slot (reverbMix).fresh.load());
    // With no route left, the global router is no longer asked to track its range.
    EXPECT_FALSE (global.isTrackingRange());
}

TEST (ModulationDisplayInProcessor, PublishesTheModWheelOnReverbMixWithoutAllocating)
{
    OrvoProcessor processor;
    const auto& layout = processor.pins.getLayout();
    const int wheel = layout.findSource ("wheel"), reverbMix = layout.findDestination ("rvmix");
    processor.pins.setPin (false, wheel, reverbMix, 1.0f);
    processor.pins.setPin (true, wheel, reverbMix, 1.0f);
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    // The blocks' MIDI is made before counting: copying a buffer allocates.
    juce::MidiBuffer none, start, wheelUp;
    const auto play = [&] (juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); };
    start.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Starts the note and plays one empty block before the counter exists, so only the wheel
    // blocks are counted.
    play (start);
    play (none);

    wheelUp.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    testsupport::AllocationCounter counter;
    play (wheelUp);
    play (none);
    EXPECT_EQ (counter.allocations(), 0u);

    const auto& slot = processor.modulationDisplay.slot (reverbMix);
    EXPECT_TRUE (slot.active.load());
    EXPECT_TRUE (slot.fresh.load());
    EXPECT_GT (slot.value.load(), 0.0f);
    EXPECT_LT (slot.minimum.load(), slot.maximum.load());

    processor.modulationDisplay.finishPoll();
    // Clearing both sets removes the route, and one block later the slot is neither active nor
    // fresh.
    processor.pins.setPin (false, wheel, reverbMix, 0.0f);
    processor.pins.setPin (true, wheel, reverbMix, 0.0f);
    play (none);
    EXPECT_FALSE (slot.active.load());
    EXPECT_FALSE (slot.fresh.load());
}

TEST_F (ModulationDisplayTest, EditorPollsConcurrentlyWithTheAudioThread)
{
    setBoth (wheel, pan, 0.5f);
    setBoth (wheel, reverbMix, 1.0f);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        // The wheel runs 0–0.9 and then 0.5, a voice sounds in two blocks of three, and morph
        // cycles through 0, 0.25, 0.5 and 0.75. Every routed value is therefore at least 0, so any
        // minimum read below 0 fails the test.
        for (int b = 0; ! stop.load(); ++b)
            block ({ (float) (b % 10) / 10.0f, 0.5f }, b % 3 != 0, (float) (b % 4) / 4.0f);
    });

    float lowest = 1.0f;
    for (int poll = 0; poll < 2000; ++poll)
    {
        display.getGeneration();
        for (const int d : { pan, reverbMix })
            if (slot (d).active.load() && slot (d).fresh.load())
                lowest = std::min (lowest, slot (d).minimum.load());
        display.finishPoll();
    }
    stop.store (true);
    audio.join();
    EXPECT_GE (lowest, 0.0f);
}

} // namespace modulation_display_test

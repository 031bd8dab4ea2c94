#include <gtest/gtest.h>

#include "EffectRig.h"
#include "engine/ProcessorRig.h"
#include "fx/Chain.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace live_latency_tail_test
{

/*  The effects chain seen from the host: the latency it is told, the output
    that latency describes, the LIVE switch through the effects, and the
    tail estimate. */

namespace
{
using testsupport::prepare;
using testsupport::setParameter;

/** Plays one note from sample 0 and returns the left output, in blocks of
    the given sizes (cycled). liveOffAt: the block before which `live` goes off (-1: never). */
std::vector<float> play (OrvoProcessor& processor, int totalSamples, std::vector<int> blockSizes,
                         int liveOffAtBlock = -1, int liveOnAgainAtBlock = -1)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 1024);
    for (int block = 0, done = 0; done < totalSamples; ++block)
    {
        if (block == liveOffAtBlock)
            setParameter (processor, "live", 0.0f);
        if (block == liveOnAgainAtBlock)
            setParameter (processor, "live", 1.0f);
        const int n = std::min (blockSizes[(size_t) block % blockSizes.size()], totalSamples - done);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.5f), 0);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        done += n;
    }
    return out;
}
} // namespace

TEST (EffectsLatency, ReportedLatencyPerSampleRateWhateverTheOrder)
{
    struct Case { double rate; int expected; };
    const Case cases[] = { { 44100, 410 }, { 48000, 424 }, { 88200, 821 }, { 96000, 848 }, { 192000, 1696 } };
    for (const auto& c : cases)
    {
        for (const char* order : { "ht,tr,ch,fl,dl,rv", "rv,dl,fl,ch,tr,ht", "tr,fl,ch,dl,ht,rv" })
        {
            OrvoProcessor processor;
            ASSERT_TRUE (processor.fxChain.orderFromString (order));
            setParameter (processor, "live", 0.0f);
            prepare (processor, c.rate, 512);
            EXPECT_EQ (processor.getLatencySamples(), c.expected) << c.rate << " " << order;

            setParameter (processor, "live", 1.0f);
            prepare (processor, c.rate, 512);
            EXPECT_EQ (processor.getLatencySamples(), 0) << c.rate << " " << order;
        }
    }
}

TEST (EffectsLatency, OutputOutsideLiveIsTheLiveOutputDelayedByTheReportedLatency)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        std::vector<float> renders[2];
        int latency = 0;
        for (int live = 0; live < 2; ++live)
        {
            OrvoProcessor processor;
            processor.projectSeed.store (0x5EED1234u);
            setParameter (processor, "live", live == 1 ? 1.0f : 0.0f);
            prepare (processor, rate, 256);
            if (live == 0)
                latency = processor.getLatencySamples();
            renders[live] = play (processor, 12000, { 256 });
        }
        ASSERT_GT (latency, 0);
        double peak = 0.0, error = 0.0;
        for (size_t i = 0; i + (size_t) latency < renders[0].size(); ++i)
        {
            peak = std::max (peak, (double) std::abs (renders[1][i]));
            error = std::max (error, (double) std::abs (renders[0][i + (size_t) latency] - renders[1][i]));
        }
        for (int i = 0; i < latency; ++i)
            ASSERT_LT (std::abs (renders[0][(size_t) i]), 1e-6f) << "sound before the latency at " << i;
        ASSERT_GT (peak, 0.05);
        EXPECT_LT (error, 1e-5 * peak) << rate; // the splitter's rounding only
    }
}

TEST (EffectsLatency, LeavingLiveFadesOutHoldsTheLookAheadAndFadesIn)
{
    struct Case { std::vector<int> blocks; };
    for (const auto& c : { Case { { 64 } }, Case { { 512 } }, Case { { 97, 33, 250 } } })
    {
        OrvoProcessor reference;
        reference.projectSeed.store (7u);
        prepare (reference, 48000.0, 512);
        const auto steady = play (reference, 4000, c.blocks);

        OrvoProcessor processor;
        processor.projectSeed.store (7u);
        prepare (processor, 48000.0, 512);
        const auto out = play (processor, 4000, c.blocks, 2);

        // The switch starts with the third block and applies at the first block
        // start after the 480-sample fade-out.
        int switchStart = 0, applyAt = 0;
        for (int b = 0, done = 0; done < 4000; ++b)
        {
            if (b == 2)
                switchStart = done;
            if (b > 2 && done >= switchStart + 480)
            {
                applyAt = done;
                break;
            }
            done += c.blocks[(size_t) b % c.blocks.size()];
        }

        for (int p = 0; p < 480; ++p)
        {
            const auto i = (size_t) (switchStart + p);
            ASSERT_FLOAT_EQ (out[i], steady[i] * (float) (479 - p) / 480.0f) << "fade-out sample " << p;
        }
        for (int i = switchStart + 480; i < applyAt + 424; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "silent sample " << i;
        EXPECT_NE (out[(size_t) applyAt + 424], 0.0f);
        // The fade-in rises over 480 samples against the steady level.
        double early = 0.0, late = 0.0;
        for (int i = 0; i < 48; ++i)
        {
            early = std::max (early, (double) std::abs (out[(size_t) (applyAt + 424 + i)]));
            late = std::max (late, (double) std::abs (out[(size_t) (applyAt + 424 + 480 + i)]));
        }
        EXPECT_LT (early, 0.15 * late);
        EXPECT_EQ (processor.getLatencySamples(), 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (processor.getLatencySamples(), 424);
    }
}

TEST (EffectsLatency, SwitchingBackDuringTheFadeCompletesTheFirstSwitchFirst)
{
    OrvoProcessor processor;
    processor.projectSeed.store (7u);
    prepare (processor, 48000.0, 64);
    // Off before block 2, on again before block 4 (still fading out).
    const auto out = play (processor, 6000, { 64 }, 2, 4);
    // First switch: fade-out from 128 to 608, applied at 640, hold 424, fade-in 480.
    for (int i = 608; i < 640 + 424; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_NE (out[640 + 424], 0.0f);
    // Then the second: its fade-out starts at the block after the fade-in ends
    // (1544 -> 1600), applies at 2112 with no hold.
    bool silentAgain = false;
    for (int i = 2080; i < 2112; ++i)
        silentAgain = silentAgain || out[(size_t) i] == 0.0f;
    EXPECT_TRUE (silentAgain);
    EXPECT_NE (out[2112], 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (EffectsTail, TailEstimateTable)
{
    struct Setting { const char* id; float value; };
    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
        double expected;
        double tolerance;
        bool pinDelayFeedback = false;
    };
    const double ring = 1.5 * 0.3 + 0.3298210194957425;
    const double delayRepeats = 1.0 - 90.0 / (20.0 * std::log10 (0.4));
    const Case cases[] = {
        { "defaults", {}, 0.7798210194957425, 1e-6 },
        { "reverb on", { { "rvOn", 1 } }, ring + 4.5 + 0.02, 1e-5 },
        { "flanger feedback 0.5", { { "flOn", 1 }, { "flFeedback", 0.5f } }, ring + 0.08 * (1 + 90 / (20 * std::log10 (2.0))), 1e-5 },
        { "synced delay: the longer division", { { "dlOn", 1 }, { "dlSync", 1 }, { "dlDivL", 3 }, { "dlDivR", 4 } },
          ring + 0.375 * 0.5 * delayRepeats, 1e-4 },
        { "delay frozen", { { "dlOn", 1 }, { "dlFreeze", 1 } }, 3600.0, 0.0 },
        { "reverb frozen", { { "rvOn", 1 }, { "rvFreeze", 1 } }, 3600.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        OrvoProcessor processor;
        prepare (processor, 48000.0, 256);
        processor.published.engineBpm.store (120.0f);
        for (const auto& s : c.settings)
            setParameter (processor, s.id, s.value);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.expected, c.tolerance) << c.name;
    }

    // A pin into the delay's feedback lengthens the tail, from either pin set.
    OrvoProcessor processor;
    prepare (processor, 48000.0, 256);
    setParameter (processor, "dlOn", 1);
    setParameter (processor, "dlSync", 0);
    const double plain = processor.getTailLengthSeconds();
    const auto& layout = processor.pins.getLayout();
    processor.pins.setPin (true, layout.findSource ("wheel"), layout.findDestination ("dlfeedback"), -0.3f);
    const double pinned = processor.getTailLengthSeconds();
    EXPECT_GT (pinned, plain + 1.0);
    processor.pins.setPin (false, layout.findSource ("macro1"), layout.findDestination ("dlfeedback"), 0.3f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 3600.0); // 0.4 + 0.3 + 0.3 reaches 1
}

TEST (EffectsLatency, LatencyAndTailAreReadWhilePlaying)
{
    OrvoProcessor processor;
    prepare (processor, 48000.0, 128);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        for (int block = 0; ! stop.load(); ++block)
        {
            juce::MidiBuffer midi;
            if (block % 200 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
            buffer.clear();
            processor.processBlock (buffer, midi); // each switch ends in triggerAsyncUpdate
        }
    });

    // The message thread: the latency reports the switches post, and the
    // host asking for the tail, while the audio thread switches LIVE.
    double tail = 0.0;
    for (int i = 0; i < 40; ++i)
    {
        setParameter (processor, "live", i % 2 == 0 ? 0.0f : 1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        tail = std::max (tail, processor.getTailLengthSeconds());
        const int latency = processor.getLatencySamples();
        EXPECT_TRUE (latency == 0 || latency == 424) << latency;
    }
    stop = true;
    audio.join();
    EXPECT_GT (tail, 0.7);
}

// The processor hands the chain's needsNotes to its voices every sub-block,
// between the chain's feed and its process: the voices record their pitches
// only while an effect follows the notes.
TEST (EffectsLatency, HeldNotesAreTrackedExactlyWhileAnEffectFollowsThem)
{
    constexpr int blockSize = 64;
    testsupport::EffectRig rig (48000.0, blockSize);
    qv::fx::Chain chain;
    chain.prepare (48000.0, blockSize);
    chain.setLive (false);
    const auto set = [&] (const char* id, float value)
    {
        auto* parameter = rig.tree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize), newest ((size_t) blockSize), held ((size_t) blockSize * 16);
    std::vector<std::uint8_t> counts ((size_t) blockSize);
    const qv::fx::Chain::Notes notes { newest.data(), counts.data(), held.data() };
    bool tracking = false;
    bool primed = false;
    const auto blocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            if (! primed)
                chain.prime (rig.parameters);
            primed = true;
            chain.feed (rig.parameters, blockSize, nullptr, rig.context);
            tracking = chain.needsNotes (rig.parameters);
            chain.process (left.data(), right.data(), blockSize, rig.context, tracking ? &notes : nullptr);
        }
    };
    blocks (2);
    EXPECT_FALSE (tracking);

    set ("flOn", 1.0f);
    set ("flKeyTrack", 0.5f);
    blocks (1);
    EXPECT_TRUE (tracking);
    blocks (10);

    // Off again: the flanger's delayed settings (424 - 48 samples behind) still follow
    // the notes for a few blocks, then tracking stops.
    set ("flKeyTrack", 0.0f);
    blocks (1);
    EXPECT_TRUE (tracking);
    blocks (8);
    EXPECT_FALSE (tracking);

    set ("rvOn", 1.0f);
    set ("rvTune", 1.0f);
    blocks (1);
    EXPECT_TRUE (tracking);
}

namespace
{
/** A held A3 (220 Hz: the 100 ms echo lands on a whole number of its
    periods, so the repeats add in phase and the steady tone's largest step
    is the largest the echoes can make) through a 100 ms delay, feedback 0.5,
    dark and long so that it barely changes, struck noteAt samples in; LIVE
    goes to the other mode at 1 s. Returns the left output, 3 s. */
std::vector<float> echoedToneSwitched (double rate, bool fromLive, int noteAt)
{
    OrvoProcessor processor;
    processor.projectSeed.store (0x5EED1234u);
    for (const auto& [id, value] : { std::pair { "live", fromLive ? 1.0f : 0.0f }, { "decay", 30.0f }, { "brightness", 0.0f },
                                     { "dlOn", 1.0f }, { "dlSync", 0.0f }, { "dlTimeL", 100.0f }, { "dlTimeR", 100.0f },
                                     { "dlFeedback", 0.5f }, { "dlMix", 0.5f } })
        setParameter (processor, id, value);
    const int block = 256;
    prepare (processor, rate, block);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    const int total = (int) (3.0 * rate), switchAt = (int) rate;
    for (int done = 0; done < total; done += block)
    {
        if (done <= switchAt && switchAt < done + block)
            setParameter (processor, "live", fromLive ? 0.0f : 1.0f);
        buffer.clear();
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.5f), noteAt);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

double largestStep (const std::vector<float>& x, int from, int to)
{
    double largest = 0.0;
    for (int i = std::max (1, from); i < std::min (to, (int) x.size()); ++i)
        largest = std::max (largest, (double) std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return largest;
}
} // namespace

TEST (EffectsLatency, ALiveSwitchLeavesNoClickInTheEchoes)
{
    // The delay records what reaches it while the output is muted for the
    // switch: a jump there (the look-ahead skipped or its empty lines played)
    // would come back in every repeat. After the switch, the largest step in
    // the 2 s of echoes stays at the steady tone's own largest step (taken
    // over the fifth of a second before the switch, its echoes built up) plus a
    // small margin. The switch lands where it lands in the tone's period, so
    // each case is played twice, the note struck a quarter period apart.
    struct Case
    {
        double rate;
        bool fromLive;
    };
    const Case cases[] = { { 44100.0, true }, { 44100.0, false }, { 96000.0, true }, { 96000.0, false } };
    for (const auto& c : cases)
    {
        for (const int noteAt : { 0, (int) (c.rate / 880.0) })
        {
            const auto out = echoedToneSwitched (c.rate, c.fromLive, noteAt);
            const int switchAt = (int) c.rate;
            const double steady = largestStep (out, switchAt - switchAt / 5, switchAt);
            const double after = largestStep (out, switchAt, switchAt + (int) (2.0 * c.rate));
            std::printf ("%.0f Hz, %s LIVE, struck at %d: largest step after the switch x%.2f the steady step\n", c.rate,
                         c.fromLive ? "out of" : "into", noteAt, after / steady);
            ASSERT_GT (steady, 1e-4);
            EXPECT_LT (after, 1.1 * steady) << c.rate << (c.fromLive ? " out of LIVE" : " into LIVE") << ", struck at " << noteAt;
        }
    }
}

} // namespace live_latency_tail_test

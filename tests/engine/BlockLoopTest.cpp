/*
 * Checks the processor's block loop: the latency it reports with and without LIVE, what a block of
 * no samples does, that bounces repeat sample for sample and fold to mono as the mean of left and
 * right, how the published limiter gain keeps its minimum, and that long host blocks rendered in
 * sub-blocks sound like short ones. Two helpers do the rendering. bounce replays a fixed phrase
 * through one processor whose playhead is a PlayingHost. playPhrase builds a fresh processor with
 * a fixed project seed and cuts a timed phrase into blocks of the given lengths, so that any two
 * runs can be compared sample by sample.
 */
#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/PlayingHost.h"

#include <array>
#include <cmath>
#include <vector>

namespace block_loop_test
{

namespace
{
using testsupport::prepare;
using testsupport::setParameter;
} // namespace

TEST (BlockLoop, LatencyIsTheLookAheadOutsideLiveAndNothingInLive)
{
    struct Case
    {
        double sampleRate;
        bool live;
        // Latency added on top of the effect chain's. The cases expect one sample per kilohertz,
        // rounded down: 44,100 Hz gives 44, and 0 in LIVE.
        int limiterShare;
    };
    const Case cases[] = {
        { 48000.0, true, 0 }, { 48000.0, false, 48 }, { 44100.0, false, 44 }, { 96000.0, false, 96 },
    };
    for (const auto& c : cases)
    {
        OrvoProcessor processor;
        setParameter (processor, "live", c.live ? 1.0f : 0.0f);
        prepare (processor, c.sampleRate, 256);
        // In LIVE the chain's latency is not counted at all, so the expected total there is 0 + 0.
        const int chain = c.live ? 0 : processor.fxChain.getLatencySamples();
        EXPECT_EQ (processor.getLatencySamples(), chain + c.limiterShare) << c.sampleRate << " live " << c.live;
    }
}

TEST (BlockLoop, ALiveSwitchReportsTheNewLatencyFromTheMessageThread)
{
    OrvoProcessor processor;
    prepare (processor, 48000.0, 256);
    // A freshly prepared processor starts in LIVE, so it reports no latency before the switch.
    ASSERT_EQ (processor.getLatencySamples(), 0);

    setParameter (processor, "live", 0.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Eight blocks on the audio side are not enough: the new latency is only published once the
    // message thread runs.
    for (int block = 0; block < 8; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getLatencySamples(), 0); // not before the message thread ran

    // Runs the message loop for 20 ms so that the pending latency update is delivered.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.getLatencySamples(), processor.fxChain.getLatencySamples() + 48);
}

TEST (BlockLoop, AZeroLengthBlockPublishesAndLeavesTheBuffersAlone)
{
    OrvoProcessor processor;
    prepare (processor, 48000.0, 64);
    // A key held on the on-screen keyboard state, plus a MIDI note in the block, checks that a
    // zero-length block neither renders nor meters anything.
    processor.keyboardState.noteOn (1, 60, 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 0);
    processor.processBlock (empty, midi);
    // The block's MIDI is consumed even though no sample was rendered.
    EXPECT_TRUE (midi.isEmpty());
    // Both peaks stay at zero: the empty block publishes, but it publishes silence.
    EXPECT_EQ (processor.published.outputPeak[0].load(), 0.0f);
    EXPECT_EQ (processor.published.outputPeak[1].load(), 0.0f);
}

namespace
{
using testsupport::PlayingHost;

/** Prepares the processor for an output layout, plays a short phrase from
    the host's sample 0 and returns what output channels 0 and 1 received. */
std::array<std::vector<float>, 2> bounce (OrvoProcessor& processor, PlayingHost& host,
                                           const juce::AudioChannelSet& output)
{
    // Only output bus 0 changes. setBusesLayout must accept both stereo and mono, or the
    // comparisons that follow mean nothing.
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = output;
    EXPECT_TRUE (processor.setBusesLayout (layout));
    constexpr int blockSize = 64;
    prepare (processor, 48000.0, blockSize);
    // Each bounce restarts the host timeline at 0, so the bursts seeded from the timeline are the
    // same every time.
    host.position = 0;

    std::array<std::vector<float>, 2> out;
    // The buffer has as many channels as the wider of input and output, as a host would give,
    // because processBlock expects room for both.
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                     blockSize);
    // 75 blocks of 64 are 4,800 samples, 0.1 s at 48 kHz. The second note starts at block 40,
    // sample 17, which is 2,577 samples in.
    for (int block = 0; block < 75; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 5);
        if (block == 40)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 17);
        buffer.clear();
        processor.processBlock (buffer, midi);
        host.position += blockSize;
        // With a mono output only channel 0 is copied, so out[1] stays empty for that bounce.
        for (int c = 0; c < std::min (2, output.size()); ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
    }
    return out;
}

// Root mean square of a signal. Dividing by at least 1 makes an empty vector give 0 instead of
// dividing by zero.
double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) std::max<size_t> (x.size(), 1));
}
} // namespace

TEST (BlockLoop, ABounceRepeatsExactlyAndAMonoOutputGetsHalfTheSumOfLeftAndRight)
{
    // One processor (one project seed) bounced three times from the same
    // timeline position: the bursts are seeded from the timeline, so each
    // bounce plucks the same strings the same way.
    OrvoProcessor processor;
    PlayingHost host;
    // The playhead must be set before the bounces and cleared afterwards, because the processor
    // keeps a pointer to the local host.
    processor.setPlayHead (&host);
    // A pan away from centre makes the mono fold checkable: had left equalled right, their mean
    // would be either one.
    setParameter (processor, "pan", 0.6f); // left and right clearly differ
    setParameter (processor, "unison", 1.0f);

    const auto first = bounce (processor, host, juce::AudioChannelSet::stereo());
    const auto second = bounce (processor, host, juce::AudioChannelSet::stereo());
    const auto mono = bounce (processor, host, juce::AudioChannelSet::mono());
    processor.setPlayHead (nullptr);

    // Both meters show the one output channel's last block.
    float lastPeak = 0.0f;
    // The last 64 samples are the final block of the mono bounce, the block whose peak the meters
    // published last.
    for (size_t i = mono[0].size() - 64; i < mono[0].size(); ++i)
        lastPeak = std::max (lastPeak, std::abs (mono[0][i]));
    EXPECT_GT (lastPeak, 0.0f);
    // The equality is exact: with one output channel, both meter slots must get that channel's own
    // peak.
    EXPECT_EQ (processor.published.outputPeak[0].load(), lastPeak);
    EXPECT_EQ (processor.published.outputPeak[1].load(), lastPeak);

    const auto& left = first[0];
    const auto& right = first[1];
    ASSERT_GT (rmsOf (left), 1.0e-3);
    std::vector<float> difference (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        difference[i] = left[i] - right[i];
    // The difference between left and right must carry more than a fifth of the left channel's
    // RMS, or the mono check below would pass trivially.
    ASSERT_GT (rmsOf (difference), 0.2 * rmsOf (left));

    // Exact equality: a second bounce from the same timeline position must be bit-identical, not
    // merely close.
    EXPECT_TRUE (second[0] == left && second[1] == right) << "a second bounce differs from the first";

    ASSERT_EQ (mono[0].size(), left.size());
    // A mono output gets 0.5·L + 0.5·R within 1e-6 at every sample, so it is neither the left
    // channel alone nor the plain sum.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (mono[0][i], 0.5f * left[i] + 0.5f * right[i], 1.0e-6f) << "sample " << i;
}

TEST (BlockLoop, LimiterGainIsTheLowestGainSinceTheReaderResetIt)
{
    // In LIVE the soft clip reports its ratio, outside it the limiter its gain.
    for (const bool live : { true, false })
    {
        OrvoProcessor processor;
        setParameter (processor, "live", live ? 1.0f : 0.0f);
        // Level 6 with four unison copies drives the output hard enough that the soft clip or
        // limiter must act.
        setParameter (processor, "level", 6.0f);
        setParameter (processor, "unison", 4.0f);
        prepare (processor, 48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto render = [&] (int blocks)
        {
            float peak = 0.0f;
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                // Clearing the MIDI after the first block sends the chord once, not at the start
                // of every block.
                midi.clear();
                peak = std::max (peak, buffer.getMagnitude (0, 256));
            }
            return peak;
        };

        // Eight silent blocks leave the gain at exactly 1.0: silence never lowers it.
        render (8);
        EXPECT_EQ (processor.published.limiterGain.load(), 1.0f) << "silence lowered the gain, live " << live;

        for (int note : { 48, 55, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        const float loudPeak = render (16);
        const float lowest = processor.published.limiterGain.load();
        // Three notes at full velocity must pull the minimum below 0.9, while the peak stays at or
        // under the ceiling.
        EXPECT_LT (lowest, 0.9f) << "live " << live;
        EXPECT_LE (loudPeak, 0.96605f) << "live " << live;

        // The reader resets the minimum; the next blocks lower it again from 1.
        processor.published.limiterGain.store (1.0f);
        render (1);
        const float afterReset = processor.published.limiterGain.load();
        // If the minimum were still held from before, one block would leave it at lowest. A larger
        // value shows the block lowered it again starting from 1.
        EXPECT_GT (afterReset, lowest) << "the reset was lost, live " << live;
        EXPECT_LE (afterReset, 1.0f);
    }
}

namespace
{
/** Prepares a fresh instrument for a declared maximum block, then plays one
    phrase from the host's sample 0 in blocks of the given lengths (cycled)
    and returns both output channels, interleaved. */
std::vector<float> playPhrase (int declaredBlock, const std::vector<int>& blockLengths)
{
    // 24,000 samples in all, whatever the block lengths, so every case yields the same 48,000
    // interleaved values.
    constexpr int total = 24000; // half a second at 48 kHz
    struct Timed
    {
        int at;
        juce::MidiMessage message;
    };
    // Times are absolute sample positions in the phrase, and each lands in whichever block covers
    // it. With blocks of 7, 1,500 and 333, the block starting at 1,847 covers 3,001, so the
    // controller goes in at offset 1,154.
    const Timed phrase[] = {
        { 5, juce::MidiMessage::noteOn (1, 57, 0.8f) },
        { 3001, juce::MidiMessage::controllerEvent (1, 1, 90) },
        { 9000, juce::MidiMessage::noteOn (1, 64, 1.0f) },
        { 12345, juce::MidiMessage::pitchWheel (1, 8192 + 3000) },
        { 15000, juce::MidiMessage::noteOff (1, 57) },
        { 20480, juce::MidiMessage::noteOn (1, 69, 0.6f) },
    };

    OrvoProcessor processor;
    // A fixed project seed makes every fresh processor pluck its bursts the same way, so separate
    // instances can be compared.
    processor.projectSeed.store (0x5EED1234u);
    PlayingHost host;
    // The delay is synced to the host's beat, so every run needs the same playhead positions for
    // its output to match.
    processor.setPlayHead (&host);
    setParameter (processor, "vibOn", 1.0f);
    setParameter (processor, "dlOn", 1.0f); // a delay synced to the host's beat
    setParameter (processor, "dlSync", 1.0f);
    prepare (processor, 48000.0, declaredBlock);
    // However large the declared block, the prepared length is capped at the longest sub-block the
    // processor renders in one go.
    EXPECT_LE (processor.getPreparedBlockLength(), OrvoProcessor::longestSubBlock) << declaredBlock;

    std::vector<float> out;
    out.reserve (2 * total);
    juce::AudioBuffer<float> buffer;
    for (int done = 0, b = 0; done < total; ++b)
    {
        // Cycles through the given lengths, and the last block is cut short so the total comes to
        // exactly 24,000.
        const int n = std::min (blockLengths[(size_t) b % blockLengths.size()], total - done);
        // The last argument lets setSize reuse the existing storage when the new length is not
        // longer.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& e : phrase)
            if (e.at >= done && e.at < done + n)
                midi.addEvent (e.message, e.at - done);
        // The host position is set to the samples done so far before each block, so the timeline
        // matches however the phrase is split.
        host.position = done;
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back (buffer.getSample (c, i));
        done += n;
    }
    processor.setPlayHead (nullptr);
    return out;
}
} // namespace

// Hosts that render offline declare, and send, very long blocks; the
// instrument renders them in sub-blocks of its own and must sound the same.
TEST (BlockLoop, AHostsLongBlocksSoundAsItsShortBlocksDo)
{
    const auto reference = playPhrase (64, { 64 });
    float peak = 0.0f;
    for (const float x : reference)
        peak = std::max (peak, std::abs (x));
    // The reference must actually sound. Otherwise the relative tolerance below would be near zero
    // and the test meaningless.
    ASSERT_GT (peak, 0.05f);

    struct Case
    {
        const char* what;
        int declaredBlock;
        std::vector<int> blockLengths;
    };
    const Case cases[] = {
        { "declared 1,048,576, blocks of 64", 1 << 20, { 64 } },
        { "declared 1,048,576, one block of 24,000", 1 << 20, { 24000 } },
        { "declared 512, blocks longer than that", 512, { 24000 } },
        { "declared 512, blocks of 7, 1,500 and 333", 512, { 7, 1500, 333 } },
    };
    for (const auto& c : cases)
    {
        const auto out = playPhrase (c.declaredBlock, c.blockLengths);
        ASSERT_EQ (out.size(), reference.size()) << c.what;
        float worst = 0.0f;
        size_t worstAt = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs (out[i] - reference[i]) > worst)
            {
                worst = std::abs (out[i] - reference[i]);
                // The output is interleaved left, right, so half the index is the sample position
                // reported on failure.
                worstAt = i / 2;
            }
        // The tolerance is relative to the reference peak: differences at a hundred-thousandth of
        // the loudest sample are allowed, rounding from a different sub-block split.
        EXPECT_LE (worst, 1.0e-5f * peak) << c.what << ": differs most at sample " << worstAt;
    }
}

} // namespace block_loop_test

#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "plugin/OrvoProcessor.h"
#include "support/HostThread.h"

#include <vector>

namespace latency_report_test
{

/*  The latency reaches the host from two threads: the host's own, which
    activates the plug-in again (prepareToPlay reports at once), and the
    message thread, which reports what a LIVE switch on the audio thread
    changed. A listener stands in for the VST3 wrapper's controller: like it,
    it keeps the last latency it passed on in a plain member and passes a new
    one on only when it differs, on whichever thread the report comes. */
namespace
{
class ControllerStandIn final : public juce::AudioProcessorListener
{
public:
    ControllerStandIn() { passedOn.reserve (4096); }

    int lastLatency = 0;
    std::vector<int> passedOn;

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        const auto latency = processor->getLatencySamples();
        if (details.latencyChanged && latency != lastLatency)
        {
            lastLatency = latency;
            passedOn.push_back (latency);
        }
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
};

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int lookAheadAt48k = 424; // the splitter, the flanger's and the limiter's look-ahead

void playBlocks (OrvoProcessor& processor, int count)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

void reactivate (OrvoProcessor& processor)
{
    processor.releaseResources();
    testsupport::prepare (processor, rate, block);
}
} // namespace

TEST (LatencyReport, ReactivationsConcurrentWithLiveSwitchesTellTheHostEachChangeOnce)
{
    OrvoProcessor processor;
    testsupport::prepare (processor, rate, block);
    ControllerStandIn controller;
    controller.lastLatency = processor.getLatencySamples();
    processor.addListener (&controller);

    testsupport::onHostThread ([&]
    {
        for (int round = 0; round < 60; ++round)
        {
            // The switch fades out over 480 samples and applies at the start
            // of the third block, which asks the message thread to report.
            const bool live = round % 2 != 0;
            testsupport::setParameter (processor, "live", live ? 1.0f : 0.0f);
            playBlocks (processor, 3);
            // The host activates again at once, half the time with LIVE
            // switched back, so that its report differs from the one the
            // message thread is making.
            if (round % 4 >= 2)
                testsupport::setParameter (processor, "live", live ? 0.0f : 1.0f);
            reactivate (processor);
        }
        testsupport::setParameter (processor, "live", 0.0f);
        reactivate (processor);
    });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    processor.removeListener (&controller);

    EXPECT_EQ (processor.getLatencySamples(), lookAheadAt48k);
    EXPECT_EQ (controller.lastLatency, lookAheadAt48k) << "the host was not told of the last change";
    ASSERT_FALSE (controller.passedOn.empty());
    for (size_t i = 1; i < controller.passedOn.size(); ++i)
        EXPECT_NE (controller.passedOn[i], controller.passedOn[i - 1]) << "the host was told of one change twice, report " << i;
}

} // namespace latency_report_test

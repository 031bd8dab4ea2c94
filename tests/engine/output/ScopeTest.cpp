#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "engine/output/ScopeBuffer.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace scope_test
{

namespace
{
/** A ring whose every slot holds its own position in time (the oldest
    sample mask + 1 before the newest), so a read shows exactly which
    samples it took. */
struct TimeRing
{
    TimeRing (int size, int writeIndex) : samples ((size_t) size), mask (size - 1), write (writeIndex)
    {
        for (int age = 1; age <= size; ++age)
            samples[(size_t) ((write - age) & mask)] = (float) (newest + 1 - age);
    }

    std::vector<float> samples;
    int mask;
    int write;
    static constexpr int newest = 100000;
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

double noteToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

/** The output around a position, read linearly between samples. */
float outputAt (const std::vector<float>& x, double position)
{
    const auto i = (size_t) std::floor (position);
    const auto t = (float) (position - std::floor (position));
    return x[i] + t * (x[i + 1] - x[i]);
}

double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb + 1.0e-30);
}

using testsupport::setParameter;

/** A processor in LIVE with both voice filters off: its output is the
    string itself, only level-scaled and DC-blocked, with no delay. */
struct ScopeRig
{
    ScopeRig()
    {
        setParameter (processor, "live", 1.0f);
        setParameter (processor, "f1type", 0.0f);
        setParameter (processor, "f2type", 0.0f);
        testsupport::prepare (processor, sampleRate, blockSize);
    }

    /** Renders whole blocks, MIDI at the start of the first; appends the left output. */
    void render (int blocks, std::vector<juce::MidiMessage> messages = {})
    {
        juce::AudioBuffer<float> buffer (4, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& m : messages)
                    midi.addEvent (m, 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
    }

    OrvoProcessor processor;
    std::vector<float> output;
};
} // namespace

TEST (ScopeBuffer, PublishesTheLastPeriodOfTheRing)
{
    struct Case
    {
        const char* name;
        int period;
        int expectedLength;
        int span; // samples from the first point shown to the newest sample
    };
    const Case cases[] = {
        { "a short period, sample for sample", 109, 109, 108 },
        { "a period of one sample shows two", 1, 2, 1 },
        { "no period shows two", 0, 2, 1 },
        { "the longest period shown sample for sample", 1024, 1024, 1023 },
        { "a long period spread over 1024 points", 1468, 1024, 1467 },
        { "a period longer than the ring spans the ring", 9000, 1024, 8190 },
    };
    for (int write : { 5, 3000 }) // with and without the period wrapping round the ring's end
    {
        const TimeRing ring (8192, write);
        for (const auto& c : cases)
        {
            qv::ScopeBuffer scope;
            scope.publishPeriod (ring.samples.data(), ring.mask, ring.write, c.period);
            std::vector<float> view (qv::ScopeBuffer::capacity);
            ASSERT_EQ (scope.read (view.data()), c.expectedLength) << c.name;
            EXPECT_EQ (scope.getLength(), c.expectedLength) << c.name;

            // Evenly spread over the span, ending at the newest sample.
            for (int k = 0; k < c.expectedLength; ++k)
            {
                const double expected = TimeRing::newest - c.span + (double) c.span * k / (c.expectedLength - 1);
                ASSERT_NEAR (view[(size_t) k], expected, 0.02) << c.name << " point " << k << " write " << write;
            }
        }
    }
}

TEST (ScopeBuffer, AReaderNeverSeesATornPeriod)
{
    // Every published view holds one value throughout and a length derived
    // from it; a torn read would mix two of them.
    qv::ScopeBuffer scope;
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        std::vector<float> values (qv::ScopeBuffer::capacity);
        for (int round = 1; round <= 20000; ++round)
        {
            std::fill (values.begin(), values.end(), (float) round);
            scope.publish (values.data(), 1 + (round * 37) % qv::ScopeBuffer::capacity);
        }
        done = true;
    });

    std::vector<float> view (qv::ScopeBuffer::capacity);
    int reads = 0, torn = 0;
    while (! done.load() || reads == 0)
    {
        const int length = scope.read (view.data());
        if (length == 0)
            continue;
        ++reads;
        const auto round = (int) view[0];
        bool whole = length == 1 + (round * 37) % qv::ScopeBuffer::capacity;
        for (int i = 1; i < length && whole; ++i)
            whole = view[(size_t) i] == view[0];
        torn += whole ? 0 : 1;
    }
    writer.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
}

TEST (Scope, ShowsOnePeriodOfTheNewestVoiceAtItsPitch)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> messages;
        double expectedHz;
        int expectedLength;
        bool soundsAlone; // the output is this voice alone
    };
    const Case cases[] = {
        { "A4", { juce::MidiMessage::noteOn (1, 69, 0.8f) }, 440.0, 109, true },
        { "A4 bent up a whole tone", { juce::MidiMessage::pitchWheel (1, 0x3FFF), juce::MidiMessage::noteOn (1, 69, 0.8f) },
          noteToHz (71), 97, true },
        { "the newest of two notes", { juce::MidiMessage::noteOn (1, 57, 0.8f), juce::MidiMessage::noteOn (1, 81, 0.8f) },
          880.0, 55, false },
        { "a period over 1024 samples", { juce::MidiMessage::noteOn (1, 24, 0.8f) }, noteToHz (24), 1024, true },
    };
    for (const auto& c : cases)
    {
        ScopeRig rig;
        rig.render (1);
        EXPECT_EQ (rig.processor.published.scopeBuffer.getLength(), 0) << c.name << ": nothing sounds yet";

        rig.render (40, c.messages);
        std::vector<float> view (qv::ScopeBuffer::capacity);
        const int length = rig.processor.published.scopeBuffer.read (view.data());
        ASSERT_EQ (length, c.expectedLength) << c.name;
        if (! c.soundsAlone)
            continue;

        // The view is the period the output has just played, spread over its points.
        const int period = (int) std::lround (sampleRate / c.expectedHz);
        const double newest = (double) rig.output.size() - 1.0;
        std::vector<float> heard ((size_t) length);
        for (int k = 0; k < length; ++k)
            heard[(size_t) k] = outputAt (rig.output, newest - (period - 1) + (double) (period - 1) * k / (length - 1));
        view.resize ((size_t) length);
        EXPECT_GT (correlation (view, heard), 0.99) << c.name;
    }
}

TEST (Scope, ScopeAndTelemetryShowNothingOnceTheLastVoiceHasEnded)
{
    ScopeRig rig;
    rig.render (1);
    EXPECT_FALSE (rig.processor.published.telemetry.sounding.load());

    rig.render (10, { juce::MidiMessage::noteOn (1, 69, 0.8f) });
    ASSERT_EQ (rig.processor.published.scopeBuffer.getLength(), 109);
    EXPECT_TRUE (rig.processor.published.telemetry.sounding.load());
    EXPECT_NEAR (rig.processor.published.telemetry.secondsSinceStart.load(), 10 * blockSize / sampleRate, 1.0e-6);
    EXPECT_EQ (rig.processor.published.telemetry.secondsSinceRelease.load(), -1.0f);

    rig.render (1, { juce::MidiMessage::allNotesOff (1) });
    EXPECT_EQ (rig.processor.published.scopeBuffer.getLength(), 109) << "a released voice still rings";
    EXPECT_NEAR (rig.processor.published.telemetry.secondsSinceRelease.load(), blockSize / sampleRate, 1.0e-6);

    rig.render (900); // 1.2 s: far past the release
    EXPECT_EQ (rig.processor.published.activeVoiceCount.load(), 0);
    EXPECT_EQ (rig.processor.published.scopeBuffer.getLength(), 0);
    EXPECT_FALSE (rig.processor.published.telemetry.sounding.load());
}

} // namespace scope_test

/*
 * Unit tests that drive OrvoProcessor directly, as a host would. They check the fixed answers it
 * gives the host, its fresh view state, which bus layouts it accepts, and how prepareToPlay, reset
 * and processBlock interact. Several tests wrap processBlock in a testsupport::AllocationCounter,
 * so every buffer a test uses must exist before its counter starts. The helpers in the second
 * anonymous namespace either play a note and return its peak, or feed noise and MIDI to a
 * processor that must stay silent. The rate tests use both helpers to show that a refused rate
 * leaves the processor silent until a later good preparation.
 */
#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <limits>

namespace orvo_processor_test
{

namespace
{
using Set = juce::AudioChannelSet;

// Builds the layouts in the processor's bus order: main input, sidechain, then the single output.
// AnswersTheHostsQuestions expects input bus 1 to be named Sidechain.
juce::AudioProcessor::BusesLayout layoutOf (Set input, Set sidechain, Set output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

// Every expectation is on a processor that was never prepared, so these are construction defaults;
// the bus counts match the two inputs and one output that layoutOf builds.
TEST (OrvoProcessor, AnswersTheHostsQuestions)
{
    OrvoProcessor processor;
    EXPECT_EQ (processor.getName(), "Orvo PL-7");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_GE (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

// projectSeed is only required to be at least 1, so a fresh seed of zero fails while any other
// value passes.
TEST (OrvoProcessor, FreshViewStateAndSeed)
{
    OrvoProcessor processor;
    EXPECT_EQ (processor.view.scale.load(), 1.0f);
    EXPECT_EQ (processor.view.lowerTab.load(), 1);
    EXPECT_FALSE (processor.view.perform.load());
    EXPECT_EQ (processor.view.matrixPage.load(), 0);
    EXPECT_FALSE (processor.view.matrixEditB.load());
    EXPECT_FALSE (processor.isStandalone);
    EXPECT_GE (processor.projectSeed.load(), 1u);
}

TEST (OrvoProcessor, BusLayoutRules)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // All rows go through one processor, so checkBusesLayoutSupported must give the same verdict
    // whatever was asked before. Mono or stereo out and a disabled or mono sidechain pass; 5.1 out
    // and a four-channel main input do not.
    const Case cases[] = {
        { "stereo out", layoutOf (Set::stereo(), Set::stereo(), Set::stereo()), true },
        { "mono out", layoutOf (Set::stereo(), Set::stereo(), Set::mono()), true },
        { "5.1 out", layoutOf (Set::stereo(), Set::stereo(), Set::create5point1()), false },
        { "disabled sidechain", layoutOf (Set::stereo(), Set::disabled(), Set::stereo()), true },
        { "mono sidechain", layoutOf (Set::stereo(), Set::mono(), Set::stereo()), true },
        { "four-channel input", layoutOf (Set::discreteChannels (4), Set::stereo(), Set::stereo()), false },
        { "disabled inputs", layoutOf (Set::disabled(), Set::disabled(), Set::stereo()), true },
    };

    OrvoProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;

    // Inputs with no output bus at all must be refused, not only an output with the wrong channel
    // count.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

TEST (OrvoProcessor, ZeroBlockSizePreparesForOneSample)
{
    OrvoProcessor processor;
    // A host block size of 0 is prepared as 1 sample, so the one-sample block below runs on
    // buffers that were sized for it.
    processor.prepareToPlay (48000.0, 0);
    EXPECT_EQ (processor.getPreparedBlockLength(), 1);

    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// A reset clears in place on the audio thread (HostReset tests what it
// clears); preparing there would take the heap and the FFT planner's lock.
TEST (OrvoProcessor, ResetsBeforeABlockNeverPrepareOnTheAudioThread)
{
    OrvoProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    // The count is read after the host's own preparation, so only a preparation started by the
    // resets or blocks below would change it.
    const int prepared = processor.getPreparationCount();

    processor.reset();
    processor.reset();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.getPreparationCount(), prepared);
}

TEST (OrvoProcessor, ProcessBlockDoesNotAllocateAfterPreparation)
{
    OrvoProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The counter starts after the audio and MIDI buffers exist, so it counts only what the 16
    // processBlock calls allocate.
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (OrvoProcessor, CreatesAnEditorOfTheDesignSize)
{
    OrvoProcessor processor;
    // createEditor hands over ownership, so the unique_ptr deletes the editor at scope end;
    // editorBeingDeleted is called first, as a host does.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    processor.editorBeingDeleted (editor.get());
}

namespace
{
/** Plays a note for a tenth of a second at the prepared rate and returns
    the output's peak. */
float peakOfANote (OrvoProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
    {
        juce::MidiBuffer midi;
        // Only block 0 carries the note, at sample 0. Each buffer is cleared before processing, so
        // the peak over all ten blocks is the processor's own output.
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
    }
    return peak;
}

/** Input noise in a block with a note-on, processed while the processor must
    stay silent: whether it came out silent, and no heap was touched. */
void expectSilentWithoutHeap (OrvoProcessor& processor, const char* what)
{
    // Four channels, enough for a stereo input and a stereo sidechain, are filled with noise from
    // the fixed seed 7, so every run feeds the same samples.
    juce::AudioBuffer<float> buffer (4, 256);
    juce::Random random (7);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    // A note-on at sample 3 and controller 64 at full value at sample 9 give the processor MIDI
    // that it must ignore while it cannot play.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 9);
    juce::MidiBuffer reused; // the block's MIDI buffer, grown before the count
    // Growing the reused buffer before the counter starts lets addEvents copy the two events
    // without allocating, so any count comes from processBlock.
    reused.ensureSize (256);

    testsupport::AllocationCounter counter;
    for (int block = 0; block < 4; ++block)
    {
        reused.clear();
        // The events are copied in afresh for every block, because the processor is expected to
        // leave the MIDI buffer empty; the last check below asserts this.
        reused.addEvents (midi, 0, -1, 0);
        processor.processBlock (buffer, reused);
    }
    const auto allocations = counter.allocations();
    EXPECT_EQ (allocations, 0u) << what;
    // The buffer holds the output after four blocks processed in place, so zero magnitude means
    // every channel was cleared rather than the noise passed through.
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << what;
    EXPECT_TRUE (reused.isEmpty()) << what;
}
} // namespace

// A host's rate outside what the instrument plays at is refused at
// preparation: NaN or a negative rate sized the strings' rings to nothing
// and the first note wrote past them; 10 MHz took gigabytes.
TEST (OrvoProcessor, RatesItDoesNotPlayAtLeaveItSilentUntilAGoodPreparation)
{
    struct Case
    {
        const char* what;
        double rate;
        bool plays;
    };
    // The one accepted rate is highestSampleRate itself; the rate one above it, and every rate
    // that is not finite or not positive, must leave isPlayable false.
    const Case cases[] = {
        { "NaN", std::numeric_limits<double>::quiet_NaN(), false },
        { "+inf", std::numeric_limits<double>::infinity(), false },
        { "-inf", -std::numeric_limits<double>::infinity(), false },
        { "-48000", -48000.0, false },
        { "0", 0.0, false },
        { "1e7", 1.0e7, false },
        { "the highest", OrvoProcessor::highestSampleRate, true },
        { "one above the highest", OrvoProcessor::highestSampleRate + 1.0, false },
    };
    for (const auto& c : cases)
    {
        // Each row gets a new processor, so every rate is tried from construction. The same
        // instance is then prepared at 48 kHz to show that a refusal does not stick.
        OrvoProcessor processor;
        processor.setRateAndBufferSizeDetails (c.rate, 256);
        processor.prepareToPlay (c.rate, 256);
        EXPECT_EQ (processor.isPlayable(), c.plays) << c.what;
        if (c.plays)
            EXPECT_GT (peakOfANote (processor, 256), 0.05f) << c.what;
        else
            expectSilentWithoutHeap (processor, c.what);

        // Prepared again at a rate it plays at, it plays.
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        EXPECT_GT (peakOfANote (processor, 256), 0.05f) << "after " << c.what;
    }
}

TEST (OrvoProcessor, ABlockBeforeAnyPreparationIsSilentAndThenItPlays)
{
    OrvoProcessor processor;
    // Without any prepareToPlay, a block must be taken silently and without heap use, and a later
    // preparation must still make it play.
    expectSilentWithoutHeap (processor, "before any preparation");

    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_GT (peakOfANote (processor, 256), 0.05f);
}

} // namespace orvo_processor_test

#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"

#if defined(__linux__)
 #include <sys/resource.h>
#endif

namespace fresh_memory_test
{

namespace
{
/** Pages this thread has faulted in so far (first touches of memory);
    -1 where the system does not tell, or where a sanitizer's shadow memory
    faults in pages of its own. */
long pageFaultsOfThisThread()
{
#if defined(__linux__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    rusage usage {};
    if (getrusage (RUSAGE_THREAD, &usage) == 0)
        return usage.ru_minflt + usage.ru_majflt;
#endif
    return -1;
}

/** Faults in a stretch of this thread's stack, so that a deeper call during
    rendering counts no page of its own stack as fresh memory. */
__attribute__ ((noinline)) void touchStack()
{
    volatile char stack[512 * 1024];
    for (size_t i = 0; i < sizeof (stack); i += 256)
        stack[i] = 0;
}

void setParameter (OrvoProcessor& processor, const char* id, float normalised)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

/** Renders seconds of audio in blocks of varying length up to maxBlock, with
    notes starting, ending and being stolen all the time. */
void play (OrvoProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double rate, int maxBlock,
           double seconds)
{
    const int total = (int) (seconds * rate);
    int note = 0;
    for (int done = 0, block = 0; done < total; ++block)
    {
        const int n = std::min ({ maxBlock - 37 * (block % 3), total - done });
        midi.clear();
        if (block % 2 == 0)
            for (int k = 0; k < 7; ++k, ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + (note * 11) % 60, (juce::uint8) (40 + note % 80)), k * 5 % n);
        if (block % 3 == 0)
            for (int k = 0; k < 5; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, 30 + ((note + 51 - k) * 11) % 60), n - 1);
        if (block % 50 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block / 50) % 2 == 0 ? 100 : 0), 0);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        view.clear();
        processor.processBlock (view, midi);
        done += n;
    }
}
} // namespace

TEST (FreshMemory, RenderingAfterPrepareAllocatesNothingAndFaultsInNoPage)
{
    OrvoProcessor processor;
    processor.projectSeed.store (0x5EED1234u);

    // The densest matrix, every effect on, the mod wheel moving: every
    // buffer of the voices, the matrix and the chain is in use.
    const auto& layout = processor.pins.getLayout();
    for (int s = 0; s < layout.numSources(); ++s)
        for (int d = 0; d < layout.numDestinations(); ++d)
        {
            processor.pins.setPin (false, s, d, 0.02f);
            processor.pins.setPin (true, s, d, -0.01f);
        }
    for (const char* id : { "htOn", "trOn", "chOn", "flOn", "dlOn", "rvOn" })
        setParameter (processor, id, 1.0f);

    juce::AudioBuffer<float> buffer (2, 8192);
    buffer.clear(); // a host's own buffer: its pages are the host's to touch
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // A first preparation and render run every code path once, so what is
    // counted below is data, not code being paged in.
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    play (processor, buffer, midi, 44100.0, 256, 0.25);

    // Prepared again for another rate and longer blocks: every buffer is
    // sized anew, and rendering must find each one ready. A host rendering
    // offline declares a huge block and sends long ones, which the
    // instrument renders in sub-blocks of its own.
    struct Case
    {
        double rate;
        int declaredBlock, longestBlock;
        double seconds;
    };
    for (const auto& c : { Case { 88200.0, 1024, 1024, 0.75 }, Case { 48000.0, 1 << 20, 8192, 0.25 } })
    {
        processor.setRateAndBufferSizeDetails (c.rate, c.declaredBlock);
        processor.prepareToPlay (c.rate, c.declaredBlock);
        touchStack();

        const long faultsBefore = pageFaultsOfThisThread();
        testsupport::AllocationCounter counter;
        play (processor, buffer, midi, c.rate, c.longestBlock, c.seconds);
        const long faults = pageFaultsOfThisThread() - faultsBefore;

        EXPECT_EQ (counter.allocations(), 0u) << c.declaredBlock;
        EXPECT_EQ (counter.deallocations(), 0u) << c.declaredBlock;
        // A loaded machine's kernel may take back a page or two (code it
        // reclaimed, memory it compacted) and fault them in again; a buffer left
        // untouched by the preparation faults in a page in each of the voices or
        // several in any ring, far more than this allows.
        if (faultsBefore >= 0)
        {
            EXPECT_LE (faults, 8) << "pages touched for the first time while rendering, declared " << c.declaredBlock;
        }
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f) << c.declaredBlock;
    }
}

} // namespace fresh_memory_test

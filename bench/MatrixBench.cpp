#include "RenderHarness.h"

namespace
{
constexpr std::int64_t secondInSamples = 48000;

/** 23 notes struck at the start of every rendered second, so all of them
    sound throughout. */
void strike23 (juce::MidiBuffer& midi, std::int64_t position)
{
    if (position % secondInSamples == 0)
        for (int n = 0; n < 23; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
}

// 23 sounding voices, each evaluating 20 routes every sample: the default
// velocity pin plus 19 more from per-note and global rows into string,
// filter, amp and envelope columns.
void voicesWithRoutes (benchmark::State& state)
{
    OrvoProcessor processor;
    const std::pair<int, int> cells[] = { { 4, 10 }, { 5, 14 }, { 6, 0 },  { 7, 22 }, { 15, 2 },  { 16, 11 }, { 21, 4 },
                                          { 2, 6 },  { 14, 21 }, { 17, 1 }, { 18, 3 }, { 19, 18 }, { 20, 19 }, { 11, 13 },
                                          { 12, 17 }, { 8, 12 }, { 13, 27 }, { 4, 30 }, { 5, 8 } };
    for (const auto& [s, d] : cells)
    {
        processor.pins.setPin (false, s, d, 0.3f);
        processor.pins.setPin (true, s, d, -0.2f);
    }

    bench::renderOffline (state, processor, { 48000.0, 64, 1.0, [] (juce::MidiBuffer& midi, std::int64_t firstSample)
    {
        if (firstSample == 0)
            for (int n = 0; n < 23; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
    }, {} });
}

/** The densest matrix a user can pin: every cell that is not blocked holds a
    small depth in both sets (about 1,500 routes, Matrix Morph among them, so
    the blend of the two sets moves every sample), and 23 voices evaluate all
    of them every sample. The real-time factor should stay at 2 or more. */
void denseMatrix (benchmark::State& state)
{
    OrvoProcessor processor;
    const auto& layout = processor.pins.getLayout();
    int routes = 0;
    for (int s = 0; s < layout.numSources(); ++s)
        for (int d = 0; d < layout.numDestinations(); ++d)
            if (! layout.isBlocked (s, d))
            {
                processor.pins.setPin (false, s, d, 0.02f);
                processor.pins.setPin (true, s, d, -0.01f);
                ++routes;
            }

    bench::renderOffline (state, processor, { 48000.0, 64, 1.0, strike23, {} });
    state.counters["routes_per_voice"] = routes;
    state.counters["voices_at_end"] = processor.published.activeVoiceCount.load();
}
} // namespace

BENCHMARK (voicesWithRoutes)->Name ("23 voices with 20 routes per voice")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (denseMatrix)->Name ("23 voices, dense matrix")->Unit (benchmark::kMillisecond)->UseRealTime();

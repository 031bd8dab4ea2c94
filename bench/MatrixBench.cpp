#include "RenderHarness.h"

namespace
{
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
    } });
}
} // namespace

BENCHMARK (voicesWithRoutes)->Name ("23 voices with 20 routes per voice")->Unit (benchmark::kMillisecond)->UseRealTime();

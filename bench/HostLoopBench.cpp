#include "RenderHarness.h"

#include "engine/timing/TempoStep.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double tempo = 120.0;
constexpr std::int64_t barSamples = 96000; // four quarter notes at 120 BPM

/** A host looping its first bar: the loop end falls in the middle of every
    187th block, so the loop is split inside a block on every pass. */
class LoopingPlayHead : public juce::AudioPlayHead
{
public:
    void moveTo (std::int64_t timelineSample) { sample = timelineSample % barSamples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (tempo);
        info.setTimeInSamples (sample);
        info.setPpqPosition ((double) sample * tempo / (60.0 * sampleRate));
        info.setIsLooping (true);
        info.setLoopPoints (LoopPoints { 0.0, 4.0 });
        return info;
    }

private:
    std::int64_t sample = 0;
};

void hostLoopEveryBar23Voices (benchmark::State& state)
{
    OrvoProcessor processor;
    LoopingPlayHead playHead;
    processor.setPlayHead (&playHead);
    bench::renderOffline (state, processor, { sampleRate, blockSize, 4.0, [&] (juce::MidiBuffer& midi, std::int64_t position)
    {
        playHead.moveTo (position);
        if (position == 0)
            for (int note = 0; note < 23; ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + note, 0.8f), 0);
    }, {} });
}

/** The tempo step alone under the same host, per block: what following the
    host costs next to the voices. */
void hostLoopTempoStepPerBlock (benchmark::State& state)
{
    OrvoProcessor instrument; // for its parameter tree
    qv::timing::TempoStep::Runners runners;
    qv::timing::TempoStep::RunnerParameters envelopes;
    for (int e = 0; e < 4; ++e)
        envelopes[(size_t) e].attach (instrument.parameters, e);
    for (auto& runner : runners)
        runner.prepare (sampleRate);
    qv::timing::TempoStep step (runners, envelopes);
    step.prepare (sampleRate, blockSize);
    LoopingPlayHead playHead;

    juce::MidiBuffer midi;
    std::int64_t position = 0;
    for (auto _ : state)
    {
        playHead.moveTo (position);
        step.run (midi, blockSize, &playHead);
        position += blockSize;
        benchmark::DoNotOptimize (step.getFollower().getBeatPositions()[blockSize - 1]);
    }
    state.counters["blocks_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (hostLoopEveryBar23Voices)->Name ("host playing with a loop every bar, 23 voices")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (hostLoopTempoStepPerBlock)->Name ("host loop every bar: tempo step per 512-sample block")->Unit (benchmark::kMicrosecond);

/*
 * Renders each factory preset playing one note and checks that the audio is finite, loud enough,
 * under the output limiter's ceiling and different from every other preset's. Each render uses a
 * fresh processor, so presets cannot carry state into one another.
 */
#include <gtest/gtest.h>

#include "engine/output/LookAheadLimiter.h"
#include "state/presets/FactoryPresets.h"
#include "state/presets/PresetRig.h"

#include <cmath>

namespace factory_presets_sound_test
{

using namespace presetrig;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** One second of A3 at velocity 100 from a freshly loaded preset, both channels interleaved. */
std::vector<float> playA3 (int preset)
{
    OrvoProcessor processor;
    processor.setCurrentProgram (preset);
    processor.prepareToPlay (sampleRate, blockSize);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    // 48000 is not a multiple of 256, so the loop runs 188 blocks, 48128 frames, just over a
    // second.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        // The buffer is cleared each block so no earlier output is fed back in as input.
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}
} // namespace

TEST (FactoryPresetsSound, EachPlaysA3FiniteAudibleUnderTheCeilingAndUnlikeTheOthers)
{
    const auto& table = strings::factoryPresets();
    std::vector<std::vector<float>> renders;
    for (int i = 0; i < (int) table.size(); ++i)
    {
        SCOPED_TRACE (table[(size_t) i].name);
        renders.push_back (playA3 (i));
        const auto& x = renders.back();
        float peak = 0.0f;
        double sum = 0.0;
        bool finite = true;
        for (const auto v : x)
        {
            finite = finite && std::isfinite (v);
            peak = std::max (peak, std::abs (v));
            sum += (double) v * v;
        }
        // The tiny offset keeps log10 finite for an all-zero render, which then reads about −300
        // dB and fails the −50 dB check.
        const auto rmsDb = 10.0 * std::log10 (sum / (double) x.size() + 1e-30);
        EXPECT_TRUE (finite);
        EXPECT_GT (rmsDb, -50.0);
        EXPECT_LE (peak, qv::LookAheadLimiter::ceiling);
    }

    for (size_t i = 0; i < renders.size(); ++i)
        for (size_t j = i + 1; j < renders.size(); ++j)
        {
            double difference = 0.0;
            for (size_t k = 0; k < renders[i].size(); ++k)
                difference = std::max (difference, (double) std::abs (renders[i][k] - renders[j][k]));
            // Renders are compared by their largest sample difference; all share one length
            // because every render runs the same loop.
            EXPECT_GT (difference, 1.0e-3) << table[i].name << " and " << table[j].name;
        }
}

} // namespace factory_presets_sound_test

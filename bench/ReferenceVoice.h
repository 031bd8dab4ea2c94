#pragma once

#include "JuceIncludes.h"

#include <cstdint>
#include <vector>

/*  The reference voice the voice benchmarks measure against: a framework
    filter pair, two ladder low-passes (24 dB, drive 2, resonance 0.4) behind
    a 4x polyphase IIR oversampler, on a block of noise, at 48 kHz in
    64-sample blocks. A row that reports a ratio to it times it in the same
    run, so the ratio holds on a loaded machine. */
namespace bench
{
constexpr double referenceSampleRate = 48000.0;
constexpr int referenceBlockSize = 64;

/** A block of xorshift noise at 0.3 of full scale. */
inline std::vector<float> noiseBlock (int length, std::uint32_t seed)
{
    std::vector<float> x ((size_t) length);
    for (auto& s : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        s = 0.3f * (float) ((std::int32_t) seed * (1.0 / 2147483648.0));
    }
    return x;
}

struct ReferenceVoice
{
    juce::dsp::Oversampling<float> oversampler { 1, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR };
    juce::dsp::LadderFilter<float> first, second;
    std::vector<float> buffer;

    explicit ReferenceVoice (std::uint32_t seed) : buffer (noiseBlock (referenceBlockSize, seed))
    {
        oversampler.initProcessing (referenceBlockSize);
        const juce::dsp::ProcessSpec spec { 4.0 * referenceSampleRate, (juce::uint32) (4 * referenceBlockSize), 1 };
        for (auto* ladder : { &first, &second })
        {
            ladder->prepare (spec);
            ladder->setMode (juce::dsp::LadderFilterMode::LPF24);
            ladder->setDrive (2.0f);
            ladder->setResonance (0.4f);
            ladder->setCutoffFrequencyHz (2000.0f);
        }
    }

    void renderBlock() noexcept
    {
        float* channels[] = { buffer.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) referenceBlockSize);
        auto up = oversampler.processSamplesUp (block);
        first.process (juce::dsp::ProcessContextReplacing<float> (up));
        second.process (juce::dsp::ProcessContextReplacing<float> (up));
        oversampler.processSamplesDown (block);
    }
};
} // namespace bench

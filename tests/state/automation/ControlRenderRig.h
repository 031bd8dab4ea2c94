#pragma once

#include "engine/ProcessorRig.h"

/** Two identical instruments (same project seed, same settings) for
    renders that differ in one thing: where the first sample that differs
    lies is what a test measures. */
namespace controlrender
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline void prepare (OrvoProcessor& processor)
{
    processor.projectSeed.store (12345);
    testsupport::prepare (processor, sampleRate, blockSize);
}

using testsupport::setParameter;

/** Renders one block of blockSize samples with the given MIDI; returns the left channel. */
inline std::vector<float> render (OrvoProcessor& processor, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    processor.processBlock (buffer, midi);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize };
}

/** Starts a note and lets it ring for a few blocks. */
inline void playNote (OrvoProcessor& processor)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 0);
    render (processor, midi);
    for (int i = 0; i < 3; ++i)
        render (processor);
}

/** The first sample where two renders differ, or -1. */
inline int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return (int) i;
    return -1;
}
} // namespace controlrender

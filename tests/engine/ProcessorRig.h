#pragma once

#include "engine/OrvoProcessor.h"
#include "support/PlayingHost.h"

#include <cmath>
#include <vector>

namespace testsupport
{
/** The whole instrument with no host: parameters set by plain value, pins
    set by row and column id, and a script of MIDI rendered to the left
    channel. The effects are all off by default, so what comes out is the
    voices through the output stage. */
struct ProcessorRig
{
    struct Event
    {
        double seconds;
        juce::MidiMessage message;
    };

    explicit ProcessorRig (double rate = 48000.0, int block = 64) : sampleRate (rate), blockSize (block), host (rate)
    {
        // A playing host seeds every burst from its timeline and the project
        // seed: with the seed fixed too, the same script renders the same in
        // every run, not only within one.
        processor.projectSeed.store (0x5EED1234u);
        processor.setPlayHead (&host);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~ProcessorRig() { processor.setPlayHead (nullptr); }

    bool set (const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        return true;
    }

    /** Sets one cell in A and B; false when either id is unknown. */
    bool pin (const char* source, const char* destination, float a, float b)
    {
        const int row = processor.matrixLayout->findSource (source);
        const int column = processor.matrixLayout->findDestination (destination);
        if (row < 0 || column < 0)
            return false;
        processor.pins.setPin (false, row, column, a);
        processor.pins.setPin (true, row, column, b);
        return true;
    }

    bool pin (const char* source, const char* destination, float depth) { return pin (source, destination, depth, depth); }

    /** Renders the script; input (when set) fills the input channels of each block before it is processed. */
    std::vector<float> render (double seconds, const std::vector<Event>& script)
    {
        std::vector<float> out;
        const int total = (int) std::lround (seconds * sampleRate);
        juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumInputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            midi.clear();
            for (const auto& e : script)
            {
                const int at = (int) std::lround (e.seconds * sampleRate);
                if (at >= start && at < start + blockSize)
                    midi.addEvent (e.message, at - start);
            }
            buffer.clear();
            if (input)
                input (buffer, start);
            processor.processBlock (buffer, midi);
            host.position += blockSize;
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        out.resize ((size_t) total);
        return out;
    }

    static juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }
    static juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

    double sampleRate;
    int blockSize;
    PlayingHost host;
    OrvoProcessor processor;
    std::function<void (juce::AudioBuffer<float>&, int)> input;
};

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
} // namespace testsupport

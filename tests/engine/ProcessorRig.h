#pragma once

#include "plugin/OrvoProcessor.h"
#include "support/PlayingHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testsupport
{
/** Sets a parameter to a plain value the way a host does; an unknown id fails the test. */
inline void setParameter (OrvoProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Prepares the processor the way a host does before it plays. */
inline void prepare (OrvoProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** The whole instrument with no host: parameters set by plain value, pins
    set by row and column id, and a script of MIDI rendered to both output
    channels or the left alone. The effects are all off by default, so what comes out is the
    voices through the output stage. */
struct ProcessorRig
{
    struct Event
    {
        double seconds;
        juce::MidiMessage message;
    };

    using Settings = std::initializer_list<std::pair<const char*, float>>;

    explicit ProcessorRig (double rate = 48000.0, int block = 64) : ProcessorRig (Settings {}, rate, block) {}

    /** Sets the parameters before preparing, as a host restoring a session
        does (LIVE, for one, decides the latency there). */
    explicit ProcessorRig (Settings beforePrepare, double rate = 48000.0, int block = 64)
        : sampleRate (rate), blockSize (block), host (rate)
    {
        // A playing host seeds every burst from its timeline and the project
        // seed: with the seed fixed too, the same script renders the same in
        // every run, not only within one.
        processor.projectSeed.store (0x5EED1234u);
        processor.setPlayHead (&host);
        for (const auto& [id, value] : beforePrepare)
            setParameter (processor, id, value);
        prepare (processor, sampleRate, blockSize);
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
        const int row = processor.pins.getLayout().findSource (source);
        const int column = processor.pins.getLayout().findDestination (destination);
        if (row < 0 || column < 0)
            return false;
        processor.pins.setPin (false, row, column, a);
        processor.pins.setPin (true, row, column, b);
        return true;
    }

    bool pin (const char* source, const char* destination, float depth) { return pin (source, destination, depth, depth); }

    /** Both output channels of a render. */
    struct Stereo
    {
        std::vector<float> left, right;
        double sampleRate;

        /** The RMS of both channels from one time to another (s). */
        double rms (double from, double to) const
        {
            double sum = 0.0;
            const auto a = (size_t) (from * sampleRate), b = (size_t) (to * sampleRate);
            for (size_t i = a; i < b; ++i)
                sum += (double) left[i] * left[i] + (double) right[i] * right[i];
            return std::sqrt (sum / (double) (2 * (b - a)));
        }
    };

    /** Renders the script; input (when set) fills the input channels of each
        block before it is processed. */
    Stereo renderStereo (double seconds, const std::vector<Event>& script)
    {
        Stereo out { {}, {}, sampleRate };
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
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
        out.left.resize ((size_t) total);
        out.right.resize ((size_t) total);
        return out;
    }

    /** The left channel of renderStereo. */
    std::vector<float> render (double seconds, const std::vector<Event>& script)
    {
        return renderStereo (seconds, script).left;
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

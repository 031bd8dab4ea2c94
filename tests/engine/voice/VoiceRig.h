#pragma once

#include "engine/voice/VoiceBank.h"
#include "matrix/MatrixTables.h"
#include "params/ExactValues.h"
#include "params/ParameterLayout.h"
#include "support/BareProcessor.h"

#include <stdexcept>

namespace testsupport
{
/** A bank of voices built as the processor builds its own, reading the
    instrument's whole parameter tree: no routes, global sources with the
    harmonic gains at 1, no external input and no host timeline. The rig starts from the
    tree's defaults with the level at 0 dB, velocity leaving the brightness
    alone and both filters off, so a test hears the bare string. */
struct VoiceRig
{
    explicit VoiceRig (double fs = 48000.0, int block = 64, int numVoices = 1, std::uint32_t seed = 1234u)
        : sampleRate (fs), blockSize (block), layout (strings::makeMatrixLayout()),
          tree (host, nullptr, "OrvoPL7", qv::params::createInstrumentLayout()),
          bank ({ tree, *layout, routes, globals }, numVoices, seed)
    {
        qv::params::writeExactDefaults (tree);
        set ("level", 0.0f);
        set ("velocityBrightness", 0.0f);
        set ("f1type", 0.0f);

        globals.setSize (globalchannel::count, block);
        globals.clear();
        setHarmonicGains (1.0f, 1.0f);

        bank.prepare (fs, block);
        bus.setSize (2, block);
    }

    /** Sets a parameter by id to a value in its own units, exactly as a
        saved state would; a value the parameter cannot hold is a fault in
        the test. */
    void set (const juce::String& id, float value)
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            throw std::invalid_argument ("no parameter " + id.toStdString());
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        if (! qv::params::restoreExactValue (tree, id, value))
            throw std::invalid_argument (id.toStdString() + " cannot hold " + std::to_string (value));
    }

    /** The character stage and the filter balance at 0, for a test that
        switches a filter on and hears it alone. */
    void useFilters()
    {
        set ("filterBalance", 0.0f);
        set ("charDrift", 0.0f);
    }

    void setFilter (qv::filters::Parameters::Index i, float value) { set (qv::filters::Parameters::ids[(size_t) i], value); }

    void setHarmonicGains (float odd, float even)
    {
        juce::FloatVectorOperations::fill (globals.getWritePointer (globalchannel::oddHarmonicGain), odd, blockSize);
        juce::FloatVectorOperations::fill (globals.getWritePointer (globalchannel::evenHarmonicGain), even, blockSize);
    }

    StringVoice& voice (int i = 0) { return *voices[(size_t) i]; }

    void start (int note, float velocity = 1.0f, int voiceIndex = 0, bool keepString = false)
    {
        qv::VoiceStart s;
        s.note = note;
        s.velocity = velocity;
        s.keepString = keepString;
        readSettings();
        voice (voiceIndex).start (s);
    }

    /** Renders the active voices for a number of samples; returns left and right. */
    std::pair<std::vector<float>, std::vector<float>> render (int samples)
    {
        std::pair<std::vector<float>, std::vector<float>> out;
        std::vector<StringVoice*> list;
        for (int done = 0; done < samples; done += blockSize)
        {
            const int n = std::min (blockSize, samples - done);
            list.clear();
            for (auto& v : voices)
                if (v->isActive())
                    list.push_back (v.get());
            bus.clear();
            readSettings();
            StringVoice::renderVoices (list, bus, 0, n);
            out.first.insert (out.first.end(), bus.getReadPointer (0), bus.getReadPointer (0) + n);
            out.second.insert (out.second.end(), bus.getReadPointer (1), bus.getReadPointer (1) + n);
        }
        return out;
    }

    std::vector<float> renderLeft (int samples) { return render (samples).first; }

    /** What the processor does at each sub-block: the parameters into plain settings. */
    void readSettings() { bank.readSettings (tempo, &routes); }

    double sampleRate;
    int blockSize;
    std::unique_ptr<qv::matrix::Layout> layout;
    BareProcessor host;
    juce::AudioProcessorValueTreeState tree;
    qv::matrix::RouteList routes;
    juce::AudioBuffer<float> globals;
    VoiceBank bank;
    VoiceContext& context = bank.context;
    MidiControllerState& controllers = bank.noteHandler.controllers;
    std::vector<std::unique_ptr<StringVoice>>& voices = bank.voices;
    int& noteCounter = bank.noteCounter;
    bool& tracking = bank.allocator.tracking; // voices store their frequencies
    double tempo = 120.0;
    juce::AudioBuffer<float> bus;
};
} // namespace testsupport

#pragma once

#include "engine/voice/StringVoice.h"
#include "matrix/MatrixTables.h"
#include "params/ExactValues.h"
#include "params/ParameterLayout.h"
#include "support/BareProcessor.h"

#include <stdexcept>

namespace testsupport
{
/** Voices on a context of their own, reading the instrument's whole
    parameter tree as the processor binds it: no routes, global sources with
    the harmonic gains at 1 and no external input. The rig starts from the
    tree's defaults with the level at 0 dB, velocity leaving the brightness
    alone and both filters off, so a test hears the bare string. */
struct VoiceRig
{
    explicit VoiceRig (double fs = 48000.0, int block = 64, int numVoices = 1, std::uint32_t seed = 1234u)
        : sampleRate (fs), blockSize (block), layout (strings::makeMatrixLayout()),
          tree (host, nullptr, "OrvoPL7", qv::params::createInstrumentLayout())
    {
        qv::params::writeExactDefaults (tree);
        parameters.attach (tree);
        for (int i = 0; i < 4; ++i)
        {
            envelopeParameters[(size_t) i].attach (tree, i);
            envelopeParameters[(size_t) i].precise = true;
        }
        filterParameters.attach (tree);
        set ("level", 0.0f);
        set ("velocityBrightness", 0.0f);
        set ("f1type", 0.0f);

        globals.setSize (globalchannel::count, block);
        globals.clear();
        setHarmonicGains (1.0f, 1.0f);

        context.settings = &settings;
        source.voice = &parameters;
        source.envelopes = envelopeParameters.data();
        source.filters = &filterParameters;
        context.layout = layout.get();
        context.routes = &routes;
        context.controllers = &controllers;
        context.globalSources = &globals;
        context.globalSampleCount = block;
        context.projectSeed = seed;
        context.noteCounter = &noteCounter;
        context.frequenciesNeeded = &tracking;

        for (int i = 0; i < numVoices; ++i)
        {
            voices.push_back (std::make_unique<StringVoice> (context));
            voices.back()->prepare (fs, block);
            voices.back()->setIndex (i);
        }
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
    void readSettings() { source.read (settings, tempo, &routes); }

    double sampleRate;
    int blockSize;
    std::unique_ptr<qv::matrix::Layout> layout;
    BareProcessor host;
    juce::AudioProcessorValueTreeState tree;
    qv::matrix::RouteList routes;
    MidiControllerState controllers;
    juce::AudioBuffer<float> globals;
    VoiceParameters parameters;
    std::array<qv::envelope::Parameters, 4> envelopeParameters;
    qv::filters::Parameters filterParameters;
    VoiceSettingsSource source;
    VoiceSettings settings;
    double tempo = 120.0;
    int noteCounter = 0;
    bool tracking = false;
    VoiceContext context;
    std::vector<std::unique_ptr<StringVoice>> voices;
    juce::AudioBuffer<float> bus;
};
} // namespace testsupport

#pragma once

#include "engine/voice/StringVoice.h"
#include "matrix/MatrixTables.h"

#include <map>

namespace testsupport
{
/** Voices on a context of their own: parameter values held here, no routes,
    global sources with the harmonic gains at 1 and no external input. */
struct VoiceRig
{
    explicit VoiceRig (double fs = 48000.0, int block = 64, int numVoices = 1, std::uint32_t seed = 1234u)
        : sampleRate (fs), blockSize (block), layout (strings::makeMatrixLayout())
    {
        for (const auto& [id, value] : defaults())
            values[id].store (value);
        parameters.decay = &values["decay"];
        parameters.brightness = &values["brightness"];
        parameters.release = &values["release"];
        parameters.burstLength = &values["burstLength"];
        parameters.level = &values["level"];
        parameters.pan = &values["pan"];
        parameters.unisonDetune = &values["unisonDetune"];
        parameters.unisonWidth = &values["unisonWidth"];
        parameters.bendRange = &values["bendRange"];
        parameters.exciterLevel = &values["exciterLevel"];
        parameters.velocityBrightness = &values["velocityBrightness"];
        parameters.vibOn = &values["vibOn"];

        globals.setSize (globalchannel::count, block);
        globals.clear();
        setHarmonicGains (1.0f, 1.0f);

        context.settings = &settings;
        source.voice = &parameters;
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

    static std::map<std::string, float> defaults()
    {
        return { { "decay", 4.0f }, { "brightness", 0.5f }, { "release", 0.3f }, { "burstLength", 5.0f },
                 { "level", 0.0f }, { "pan", 0.0f }, { "unisonDetune", 12.0f }, { "unisonWidth", 0.6f },
                 { "bendRange", 1.0f }, { "exciterLevel", 1.0f }, { "velocityBrightness", 0.0f }, { "vibOn", 0.0f } };
    }

    void set (const std::string& id, float value) { values.at (id).store (value); }

    /** Binds the filter parameters (all 0, so both filters Off) for a test that sets them. */
    void useFilters()
    {
        for (int i = 0; i < qv::filters::Parameters::count; ++i)
            filterParameters.values[(size_t) i] = &filterValues[(size_t) i];
        source.filters = &filterParameters;
    }

    void setFilter (qv::filters::Parameters::Index i, float value) { filterValues[(size_t) i].store (value); }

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
    qv::matrix::RouteList routes;
    MidiControllerState controllers;
    juce::AudioBuffer<float> globals;
    std::map<std::string, std::atomic<float>> values;
    VoiceParameters parameters;
    VoiceSettingsSource source;
    VoiceSettings settings;
    double tempo = 120.0;
    int noteCounter = 0;
    bool tracking = false;
    std::array<std::atomic<float>, qv::filters::Parameters::count> filterValues {};
    qv::filters::Parameters filterParameters;
    VoiceContext context;
    std::vector<std::unique_ptr<StringVoice>> voices;
    juce::AudioBuffer<float> bus;
};
} // namespace testsupport

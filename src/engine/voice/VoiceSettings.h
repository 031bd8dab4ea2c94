#pragma once

#include "JuceIncludes.h"
#include "engine/envelopes/EnvelopeParameters.h"
#include "engine/filters/FilterParameters.h"
#include "matrix/RouteList.h"

/** The raw values of the voice's own parameters, bound by id; a parameter
    that does not exist leaves its pointer null and its default is read. */
struct VoiceParameters
{
    void attach (juce::AudioProcessorValueTreeState& tree);

    const std::atomic<float>* decay = nullptr;
    const std::atomic<float>* brightness = nullptr;
    const std::atomic<float>* release = nullptr;
    const std::atomic<float>* burstLength = nullptr;
    const std::atomic<float>* burstColour = nullptr;
    const std::atomic<float>* exciterLevel = nullptr;
    const std::atomic<float>* velocityBrightness = nullptr;
    const std::atomic<float>* pickPosition = nullptr;
    const std::atomic<float>* blend = nullptr;
    const std::atomic<float>* extMode = nullptr;
    const std::atomic<float>* level = nullptr;
    const std::atomic<float>* pan = nullptr;
    const std::atomic<float>* morph = nullptr;
    const std::atomic<float>* unisonDetune = nullptr;
    const std::atomic<float>* unisonWidth = nullptr;
    const std::atomic<float>* bendRange = nullptr;
    const std::atomic<float>* mpeBendRange = nullptr;
    const std::atomic<float>* vibOn = nullptr;
    const std::atomic<float>* vibWheel = nullptr;
    const std::atomic<float>* vibRate = nullptr;
    const std::atomic<float>* vibDepth = nullptr;
    const std::atomic<float>* vibFade = nullptr;
};

/** What every voice plays with during one sub-block, as plain values. The
    processor reads the parameters into it once per sub-block; the voices
    never see a parameter. */
struct VoiceSettings
{
    // String and exciter.
    float decay = 4.0f, release = 0.3f, brightness = 0.5f;
    float burstLength = 5.0f, burstColour = 0.0f, velocityBrightness = 0.5f;
    float exciterLevel = 1.0f, blend = 0.0f, pickPosition = 0.0f;
    bool continuousInput = false;

    // Amp, unison, pitch.
    float levelGain = 1.0f, pan = 0.0f, unisonWidth = 0.6f, unisonDetune = 12.0f, morph = 0.0f;
    float bendSemitones = 2.0f, mpeBendSemitones = 48.0f;
    bool vibratoOn = false, vibratoWheel = false;
    float vibratoRate = 5.5f, vibratoDepth = 25.0f, vibratoFade = 0.4f;

    // The envelopes at the tempo in use: as a note starts them, and as a
    // control tick sets them when no route reaches a stage.
    bool envelopesBound = false;
    std::array<qv::envelope::Settings, 4> envelopeStart {};
    std::array<qv::envelope::Settings, 4> envelopeSettings {};
    std::array<float, 4> envelopeLevel {};
    std::array<bool, 4> envelopeFollowsFreeRunner {};

    // The filters.
    int filterType1 = 0, filterType2 = 0;
    bool filtersParallel = false, filtersOn = false;
    float filterAge = 0.0f, filterDrift = 0.0f, filterExtIn = 0.0f;
    struct
    {
        float cutoff1 = 1000.0f, cutoff2 = 1000.0f, resonance1 = 0.0f, resonance2 = 0.0f;
        float drive1 = 0.0f, drive2 = 0.0f, characterDrive = 0.0f, morph1 = 0.0f, morph2 = 0.0f;
        float balance = 0.0f, era = 0.0f;
    } filter;

    // What the route list reads and reaches: a source no route reads is not
    // worth computing, and controls no route reaches hold still for a call.
    bool stringSourceRead = false, globalSourcesRead = false, filterControlsRouted = false;
};

/** Where the voices' settings come from: the bound parameters of the voice,
    the four envelopes and the filters (any may be null: that part keeps its
    defaults). */
struct VoiceSettingsSource
{
    const VoiceParameters* voice = nullptr;
    const qv::envelope::Parameters* envelopes = nullptr; // four
    const qv::filters::Parameters* filters = nullptr;

    /** Reads one sub-block's settings at a tempo (BPM) for a route list. */
    void read (VoiceSettings& settings, double tempo, const qv::matrix::RouteList* routes) const noexcept;
};

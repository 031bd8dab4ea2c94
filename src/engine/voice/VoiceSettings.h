#pragma once

#include "JuceForward.h"
#include "engine/envelopes/EnvelopeParameters.h"
#include "engine/filters/FilterParameters.h"
#include "matrix/RouteList.h"

#include <array>
#include <atomic>

/** The raw values of the voice's own parameters, bound by id. Every one of
    them exists in the instrument's layout; attach binds them all. */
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
    // Nothing here is a default: the processor reads every field from the
    // parameters before a voice starts or renders.

    // String and exciter.
    float decay {}, release {}, brightness {};
    float burstLength {}, burstColour {}, velocityBrightness {};
    float exciterLevel {}, blend {}, pickPosition {};
    bool continuousInput = false;

    // Amp, unison, pitch.
    float levelGain {}, pan {}, unisonWidth {}, unisonDetune {}, morph {};
    float bendSemitones {}, mpeBendSemitones {};
    bool vibratoOn = false, vibratoWheel = false;
    float vibratoRate {}, vibratoDepth {}, vibratoFade {};

    // The envelopes at the tempo in use: as a note starts them, and as a
    // control tick sets them when no route reaches a stage.
    std::array<qv::envelope::Settings, 4> envelopeStart {};
    std::array<qv::envelope::Settings, 4> envelopeSettings {};
    std::array<float, 4> envelopeLevel {};
    std::array<bool, 4> envelopeFollowsFreeRunner {};

    // The filters.
    int filterType1 = 0, filterType2 = 0;
    bool filtersParallel = false, filtersOn = false;
    float filterAge {}, filterDrift {}, filterExtIn {};
    struct
    {
        float cutoff1 {}, cutoff2 {}, resonance1 {}, resonance2 {};
        float drive1 {}, drive2 {}, characterDrive {}, morph1 {}, morph2 {};
        float balance {}, era {};
    } filter;

    // What the route list reads and reaches: a source no route reads is not
    // worth computing, and controls no route reaches hold still for a call.
    bool stringSourceRead = false, globalSourcesRead = false, filterControlsRouted = false;
};

/** Where the voices' settings come from: the bound parameters of the voice,
    the four envelopes and the filters. All three are set, and bound to a
    tree built from the instrument's layout, before the first read. */
struct VoiceSettingsSource
{
    const VoiceParameters* voice = nullptr;
    const qv::envelope::Parameters* envelopes = nullptr; // four
    const qv::filters::Parameters* filters = nullptr;

    /** Reads one sub-block's settings at a tempo (BPM) for a route list. */
    void read (VoiceSettings& settings, double tempo, const qv::matrix::RouteList* routes) const noexcept;
};

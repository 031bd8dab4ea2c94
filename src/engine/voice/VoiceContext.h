#pragma once

#include "JuceIncludes.h"
#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/envelopes/EnvelopeParameters.h"
#include "engine/global/GlobalChannels.h"
#include "engine/voice/MidiControllerState.h"
#include "engine/filters/VoiceFilters.h"
#include "matrix/Layout.h"
#include "matrix/Router.h"

/** The raw values of the voice's own parameters, bound by id; a parameter
    that does not exist leaves its pointer null and the voice uses its default. */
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

/** Where the burst seeding finds the host timeline, set by the block loop. */
struct TimelineSeeding
{
    bool hostRunning = false;
    std::int64_t position = 0; // timeline sample of the sub-block's first sample
};

/** What every voice shares: the processor fills it once at construction and
    keeps the per-sub-block fields current; voices copy nothing of it. */
struct VoiceContext
{
    const VoiceParameters* voice = nullptr;
    const qv::envelope::Parameters* envelopes = nullptr; // four
    const qv::filters::Parameters* filters = nullptr;
    const qv::matrix::Layout* layout = nullptr;
    const qv::matrix::RouteList* routes = nullptr;
    /** Bends, pressures, slide and wheel, written by the note handler. */
    const MidiControllerState* controllers = nullptr;
    const qv::envelope::FreeRunner* freeRunners = nullptr; // four
    /** The 13 global source channels of the current sub-block and how many
        samples they hold (0: none, every global source reads 0 and the
        harmonic gains 1). */
    const juce::AudioBuffer<float>* globalSources = nullptr;
    int globalSampleCount = 0;
    const double* tempo = nullptr;        // BPM
    std::uint32_t projectSeed = 1;
    int* noteCounter = nullptr;           // bumped by every burst seeded from it
    const TimelineSeeding* timeline = nullptr;
    /** Set while an effect follows the played notes: voices store their
        per-sample frequencies. */
    const bool* frequenciesNeeded = nullptr;
};

#pragma once

#include "JuceForward.h"
#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/global/GlobalChannels.h"
#include "engine/voice/MidiControllerState.h"
#include "engine/voice/VoiceSettings.h"
#include "matrix/Layout.h"
#include "matrix/Router.h"

#include <cstdint>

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
    /** The plain settings of the current sub-block, filled by whoever renders the voices. */
    const VoiceSettings* settings = nullptr;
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
    std::uint32_t projectSeed = 1;
    int* noteCounter = nullptr;           // bumped by every burst seeded from it
    const TimelineSeeding* timeline = nullptr;
    /** Set while an effect follows the played notes: voices store their
        per-sample frequencies. */
    const bool* frequenciesNeeded = nullptr;
};

/*
 * Wires the instrument's voices together. The constructor binds the voice, envelope and filter
 * parameters to the shared tree and points the settings source at them. It then aims the voice
 * context at the bank's own members and at the shared inputs, builds the voices from that context
 * and hands them to the allocator. prepare() sizes voices, free runners and allocator for a rate
 * and block. readSettings() refills the settings object the context points at.
 */
#include "engine/voice/VoiceBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

VoiceBank::VoiceBank (const Shared& shared, int numVoices, std::uint32_t projectSeed)
{
    voiceParameters.attach (shared.parameters);
    for (int i = 0; i < 4; ++i)
    {
        envelopeParameters[(size_t) i].attach (shared.parameters, i);
        envelopeParameters[(size_t) i].precise = true;
    }
    filterParameters.attach (shared.parameters);
    settingsSource.voice = &voiceParameters;
    settingsSource.envelopes = envelopeParameters.data();
    settingsSource.filters = &filterParameters;

    context.settings = &settings;
    context.layout = &shared.layout;
    context.routes = &shared.routes;
    context.controllers = &noteHandler.controllers;
    context.freeRunners = freeRunners.data();
    context.globalSources = &shared.globalSources;
    context.projectSeed = projectSeed;
    context.noteCounter = &noteCounter;
    context.timeline = &timeline;
    // Voices read the allocator's tracking flag through this pointer, so they store per-sample
    // frequencies only while it is set.
    context.frequenciesNeeded = &allocator.tracking;

    voices.reserve ((size_t) numVoices);
    std::vector<StringVoice*> voicePointers;
    for (int i = 0; i < numVoices; ++i)
    {
        // Every voice is built from the same context, so a later readSettings() is seen by all of
        // them.
        voices.push_back (std::make_unique<StringVoice> (context));
        voicePointers.push_back (voices.back().get());
    }
    // The allocator gets raw pointers; ownership stays with the unique_ptrs in voices.
    allocator.setVoices (std::move (voicePointers));
    noteHandler.setTargets (&targets);
}

void VoiceBank::prepare (double sampleRate, int maxBlock)
{
    for (auto& voice : voices)
        voice->prepare (sampleRate, maxBlock);
    for (auto& runner : freeRunners)
        runner.prepare (sampleRate);
    noteHandler.reset();
    // Set to the largest block here; the per-sub-block count is kept current elsewhere.
    context.globalSampleCount = maxBlock;
    allocator.prepare (maxBlock);
}

void VoiceBank::readSettings (double tempo, const qv::matrix::RouteList* routes) noexcept
{
    settingsSource.read (settings, tempo, routes);
}

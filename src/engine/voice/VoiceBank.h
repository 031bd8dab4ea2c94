#pragma once

#include "JuceForward.h"
#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/envelopes/EnvelopeParameters.h"
#include "engine/filters/FilterParameters.h"
#include "engine/voice/NoteHandler.h"
#include "engine/voice/StringVoice.h"
#include "engine/voice/VoiceAllocator.h"
#include "engine/voice/VoiceContext.h"
#include "engine/voice/VoiceSettings.h"
#include "engine/voice/VoiceTargets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/*  The instrument's voices and everything they share, built one way: the
    string voices, the allocator that numbers, claims and steals them, the
    note handler that plays them, the voice parameters bound to the tree,
    the four free-running envelopes, the burst seeding (project seed,
    timeline, note counter) and the context that ties them together. The
    processor plays through one bank; the test rigs and the benchmarks build
    theirs the same way, so what they measure is what the instrument plays.

    What the bank does not own it is handed once, at construction: the
    parameter tree, the matrix layout, the route list and the global source
    channels. The bank's members point at each other, so it never moves.
    Everything is sized in prepare(); playing never allocates. */
class VoiceBank
{
public:
    /** What the voices read but the bank does not own; each must outlive it. */
    struct Shared
    {
        juce::AudioProcessorValueTreeState& parameters;
        const qv::matrix::Layout& layout;
        const qv::matrix::RouteList& routes;
        const juce::AudioBuffer<float>& globalSources;
    };

    VoiceBank (const Shared& shared, int numVoices, std::uint32_t projectSeed);

    /** Prepares the voices, the free runners and the allocator for a sample
        rate and the largest block, and lets go of every note. */
    void prepare (double sampleRate, int maxBlock);

    /** The sub-block's plain settings from the bound parameters, at a tempo. */
    void readSettings (double tempo, const qv::matrix::RouteList* routes) noexcept;

    int numVoices() const noexcept { return (int) voices.size(); }
    StringVoice& voice (int index) noexcept { return *voices[(size_t) index]; }

    VoiceParameters voiceParameters;
    std::array<qv::envelope::Parameters, 4> envelopeParameters;
    qv::filters::Parameters filterParameters;
    VoiceSettingsSource settingsSource;
    VoiceSettings settings;

    std::array<qv::envelope::FreeRunner, 4> freeRunners;
    TimelineSeeding timeline;
    int noteCounter = 0;

    qv::VoiceAllocator<StringVoice> allocator;
    qv::NoteHandler noteHandler;
    VoiceTargets targets { allocator };
    VoiceContext context;
    std::vector<std::unique_ptr<StringVoice>> voices;

    VoiceBank (const VoiceBank&) = delete;
    VoiceBank& operator= (const VoiceBank&) = delete;
};

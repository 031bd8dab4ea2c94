#pragma once

#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/envelopes/ModEnvelope.h"
#include "engine/filters/FilterParameters.h"
#include "engine/global/Follower.h"
#include "engine/global/GlobalSources.h"
#include "engine/global/JoystickRecorder.h"
#include "engine/output/LiveSwitch.h"
#include "engine/output/OutputStage.h"
#include "engine/output/ScopeBuffer.h"
#include "engine/timing/HostFollowingClock.h"
#include "engine/timing/TempoFollower.h"
#include "engine/voice/NoteHandler.h"
#include "engine/voice/StringVoice.h"
#include "engine/voice/VoiceAllocator.h"
#include "engine/voice/VoiceContext.h"
#include "engine/voice/VoiceTargets.h"
#include "fx/Chain.h"
#include "matrix/Layout.h"
#include "matrix/ModulationDisplay.h"
#include "matrix/PinState.h"
#include "matrix/Router.h"
#include "state/automation/HostAutomation.h"
#include "state/automation/SubBlockControl.h"
#include "state/midi/MidiLearn.h"
#include "state/presets/Manager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The plug-in processor and the instrument's composition root: it builds,
    binds and wires every engine object and renders each audio block. */
class OrvoProcessor : public juce::AudioProcessor,
                      public qv::hostautomation::Receiver,
                      private juce::AsyncUpdater
{
public:
    OrvoProcessor();
    ~OrvoProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The preset manager's configuration: this instrument's folder, file
        format, categories and the extras it carries (pins, gesture, effect order). */
    qv::presets::Config presetConfig();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    void hostParameterPoints (juce::AudioProcessorParameter& parameter,
                              const qv::hostautomation::TimedPoint* points, int count) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    qv::MidiLearn midiLearn;
    qv::HostAutomation hostAutomation;
    std::unique_ptr<qv::matrix::Layout> matrixLayout;
    qv::matrix::PinState pins;
    qv::matrix::ModulationDisplay modulationDisplay;
    std::array<qv::follower::Detector, 3> followers;

    std::atomic<float> engineBpm { 120.0f };
    std::atomic<int> tempoSource { 0 };

private:
    double currentSampleRate = 44100.0;

public:
    qv::hostfollowing::Clock clock;

private:
    qv::timing::TempoFollower tempoFollower { clock };

public:
    /** Where the block stands on the timeline, as the tempo step found it. */
    using BlockTimeline = qv::timing::BlockTimeline;

    /** The tempo step of one block: picks the tempo source, reads MIDI clock,
        start and song position, fills the per-sample beat and host sample
        positions, publishes engineBpm and tempoSource, and at a timeline jump
        at the block start re-places the free-running envelopes. */
    void runTempoStep (const juce::MidiBuffer& midi, int numSamples);

    /** The first sample t in (start, end) whose host sample position does not
        follow the one before it, else end: a sub-block ends there. */
    int timelineJumpBefore (int start, int end) const noexcept { return tempoFollower.jumpBefore (start, end); }

    /** At a sub-block start where the host timeline jumped inside the block,
        re-places the free-running envelopes at the new position. */
    void followTimelineJumpAt (int start);

    const BlockTimeline& getBlockTimeline() const noexcept { return tempoFollower.getTimeline(); }
    const double* getBeatPositions() const noexcept { return tempoFollower.getBeatPositions(); }
    const std::int64_t* getHostSamplePositions() const noexcept { return tempoFollower.getHostSamplePositions(); }
    double getBeatPosition() const noexcept { return tempoFollower.getBeatPosition(); }
    const qv::envelope::FreeRunner& getFreeRunner (int index) const noexcept { return freeRunners[(size_t) index]; }

private:
    void placeFreeRunnersAt (std::int64_t hostSamplePosition) noexcept;

public:
    qv::JoystickRecorder recorder;
    std::atomic<float> inputPeak { 0.0f };

    // Editor view state: written by the editor on the message thread, read
    // and restored by the state functions, which a host may call from another
    // thread; hence atomics. uiScale is the window's scale against its design
    // size, uiLowerTab the lower page (0 matrix .. 4 effects), uiPerform the
    // Perform switch, uiMatrixPage / uiMatrixEditB the matrix page's view.
    std::atomic<float> uiScale { 1.0f };
    std::atomic<int> uiMatrixPage { 0 };
    std::atomic<bool> uiMatrixEditB { false };
    std::atomic<int> uiLowerTab { 1 };
    std::atomic<bool> uiPerform { false };

    const bool isStandalone;

    // Published for the editor by the audio thread.
    std::array<std::atomic<float>, 2> outputPeak {};
    qv::envelope::Telemetry telemetry;
    std::atomic<int> activeVoiceCount { 0 };
    std::atomic<float> limiterGain { 1.0f };
    qv::ScopeBuffer scopeBuffer;

    qv::fx::Chain fxChain;
    qv::presets::Manager presets;
    std::atomic<std::uint32_t> projectSeed { 1 };
    /** Bumped after a restore stores a new projectSeed; the audio thread then
        copies it into the voices' noise seed at its next block. */
    std::atomic<std::uint32_t> projectSeedChanges { 0 };

    /** Set by reset(); the audio thread clears every voice and effect in
        place at its next block. */
    std::atomic<bool> resetRequested { false };

    /** Computes the sources shared by all notes for the sub-block [start, start + count)
        of the block's buffer into the global source buffer, runs the global router where
        a route needs it, and feeds the effects chain. */
    void renderGlobals (const juce::AudioBuffer<float>& buffer, int start, int count);
    const juce::AudioBuffer<float>& getGlobalSources() const noexcept { return globalSources.getChannels(); }

    /** Runs the clearing a reset asked for; the audio block loop calls it
        first. Never allocates or locks. */
    bool runRequestedReset() noexcept;

    /** Applies the LIVE mode in use to every look-ahead stage; runs only
        between blocks (preparation, or the LIVE switch's apply step). */
    void takeLiveMode();

    int getPreparedBlockLength() const noexcept { return preparedBlockLength; }
    /** Whether the voices record their pitches for the effects now (audio thread). */
    bool isTrackingNotes() const noexcept { return voiceAllocator.tracking; }
    int getPreparationCount() const noexcept { return preparationCount.load(); }

private:
    void handleAsyncUpdate() override;
    void takeRestoredSeed() noexcept;
    void clearInPlace() noexcept;
    static std::uint32_t drawProjectSeed();

    // The audio block loop.
    void refreshRoutes();
    void boundInput (juce::AudioBuffer<float>& buffer) noexcept;
    void renderSubBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int length);
    void renderVoiceSpan (int from, int to);
    void markActiveVoicesDirty() noexcept;
    void runFreeEnvelopes (int count);
    GlobalSources::Block globalSourcesBlock (const juce::AudioBuffer<float>& buffer, int start, int count) const noexcept;
    void feedEffects (int start, int count);
    void runOutputStage (juce::AudioBuffer<float>& buffer, int start, int count);
    void publishBlockValues (const juce::AudioBuffer<float>& buffer, int numSamples);
    void publishScope (int newestVoice) noexcept;
    qv::matrix::Router* newestVoiceRouter() noexcept;
    qv::NoteHandler::Settings readNoteSettings() const noexcept;
    int currentLatencySamples() const noexcept;
    // What the latency report and the tail estimate read on other threads.
    std::atomic<bool> liveAppliedForHost { true };
    std::atomic<int> limiterLookAheadForHost { 48 };
    std::atomic<double> sampleRateForHost { 44100.0 };

    int preparedBlockLength = 1;
    std::atomic<int> preparationCount { 0 };

    VoiceParameters voiceParameters;
    VoiceSettingsSource voiceSettingsSource;
    VoiceSettings voiceSettings;
    qv::envelope::Parameters envelopeParameters[4];
    qv::filters::Parameters filterParameters;
    qv::fx::Parameters fxParameters;
    qv::fx::Context fxContext;
    qv::matrix::RouteList routes;
    std::array<qv::envelope::FreeRunner, 4> freeRunners;
    std::array<qv::follower::Parameters, 3> followerParameters;

    GlobalSources globalSources;
    bool globalRouterRequested = false; // the modulation display shows global sources
    qv::SubBlockControl parameterControl { midiLearn, hostAutomation };
    bool fxPrimed = false;
    bool effectsTrackNotes = false;
    double voiceTempo = 120.0;
    int noteCounter = 0;
    qv::VoiceAllocator<StringVoice> voiceAllocator;
    qv::NoteHandler noteHandler;
    VoiceTargets voiceTargets { voiceAllocator };
    VoiceContext voiceContext;
    std::uint32_t projectSeedChangesTaken = 0;
    std::vector<std::unique_ptr<StringVoice>> voices;
    juce::AudioBuffer<float> voiceBus;
    juce::MidiBuffer subBlockMidi;
    TimelineSeeding timelineSeeding;
    bool voiceBusZeroed = false;
    int eventPosition = 0;

    struct EngineParameters
    {
        std::atomic<float>* voiceMode = nullptr;
        std::atomic<float>* mpe = nullptr;
        std::atomic<float>* restrike = nullptr;
        std::atomic<float>* unison = nullptr;
        std::atomic<float>* glide = nullptr;
        std::atomic<float>* limiter = nullptr;
        std::atomic<float>* live = nullptr;
        std::atomic<float>* morph = nullptr;
        std::atomic<float>* decay = nullptr;
        std::atomic<float>* release = nullptr;
    };
    EngineParameters engineParameters;

    qv::OutputStage outputStage;
    qv::LiveSwitch liveSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoProcessor)
};

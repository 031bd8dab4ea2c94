#pragma once

#include "Product.h"
#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/envelopes/ModEnvelope.h"
#include "engine/filters/FilterParameters.h"
#include "engine/global/Follower.h"
#include "engine/global/GlobalSources.h"
#include "engine/global/JoystickRecorder.h"
#include "engine/output/LiveSwitch.h"
#include "engine/output/OutputStage.h"
#include "engine/timing/TempoStep.h"
#include "engine/voice/SubBlockEvents.h"
#include "engine/voice/VoiceBank.h"
#include "fx/Chain.h"
#include "matrix/Layout.h"
#include "matrix/ModulationDisplay.h"
#include "matrix/PinState.h"
#include "matrix/Router.h"
#include "plugin/EditorView.h"
#include "plugin/KeyboardMerge.h"
#include "plugin/LatencyReport.h"
#include "plugin/PublishedValues.h"
#include "state/ForeignContent.h"
#include "state/StateFile.h"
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
                      public qv::statefile::Restoring,
                      private juce::AsyncUpdater
{
public:
    OrvoProcessor();
    ~OrvoProcessor() override;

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
    juce::String restoreState (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    bool hostParameterPoints (juce::AudioProcessorParameter& parameter,
                              const qv::hostautomation::TimedPoint* points, int count,
                              qv::hostautomation::Joining joining = qv::hostautomation::Joining::lines) override;
    void hostBlockGoesOnAfterThis() override;
    int hostPointRoom() const override { return hostAutomation.pointRoom(); }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    qv::MidiLearn midiLearn;

private:
    // Declared here, before what is built from them. Others read the layout
    // as pins.getLayout(); the host's timed points arrive through hostParameterPoints().
    qv::HostAutomation hostAutomation;
    std::unique_ptr<qv::matrix::Layout> matrixLayout;

public:
    qv::matrix::PinState pins;
    qv::matrix::ModulationDisplay modulationDisplay;
    std::array<qv::follower::Detector, 3> followers;

    qv::JoystickRecorder recorder;

    /** What a restored project held that this version does not know; saved back with it. */
    qv::savedstate::ForeignContent foreignContent;

    /** How the editor was last left; saved with the project. */
    EditorView view;
    /** What the audio thread publishes for the editor, handed to it by reference. */
    PublishedValues published { followers, recorder, modulationDisplay };

    const bool isStandalone;

    qv::fx::Chain fxChain;
    qv::presets::Manager presets;
    std::atomic<std::uint32_t> projectSeed { 1 };
    /** Bumped after a restore stores a new projectSeed; the audio thread then
        copies it into the voices' noise seed at its next block. */
    std::atomic<std::uint32_t> projectSeedChanges { 0 };

    //==============================================================================
    /** The highest sample rate the instrument plays at. A preparation at a
        higher rate, or at one that is not a positive finite number, is
        refused with one line on standard error: the instrument then stays
        silent, allocating nothing and playing no note, until it is prepared
        at a rate it plays at. */
    static constexpr double highestSampleRate = product::highestSampleRate;

    /** The longest stretch the voices, the global sources and the effects
        render in one go, whatever block the host declares: a host's longer
        block is rendered in sub-blocks of at most this many samples. Every
        per-voice and per-sub-block buffer is sized to it, so preparing for a
        host that declares a block of a million samples (an offline render)
        costs what preparing for 1,024 does. */
    static constexpr int longestSubBlock = 1024;

    /** The longest host block whose per-sample host positions are kept (the
        only buffers that span the host's whole block). A longer block plays
        all the same; its effects and joystick follow the block's tempo
        rather than a position per sample, as when no positions are given. */
    static constexpr int longestPositionedBlock = 65536;

    //==============================================================================
    // What tests observe of the processor's own preparation.

    int getPreparedBlockLength() const noexcept { return preparedBlockLength; }
    /** Whether the last preparation was at a rate the instrument plays at. */
    bool isPlayable() const noexcept { return playable.load (std::memory_order_acquire); }
    int getPreparationCount() const noexcept { return preparationCount.load(); }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The preset manager's configuration: this instrument's folder, file
        format, categories and the extras it carries (pins, gesture, effect order). */
    qv::presets::Config presetConfig();

    double currentSampleRate = 44100.0;
    /** Set by reset(); the audio thread clears every voice and effect in
        place at its next block. */
    std::atomic<bool> resetRequested { false };

    /** The tempo step of one block: runs the tempo step unit on the play
        head and the block's MIDI, publishes the engine's tempo and its
        source, and at a timeline jump at the block start resyncs the effects. */
    void runTempoStep (const juce::MidiBuffer& midi, int numSamples);
    /** At a sub-block start where the host timeline jumped inside the block,
        the free runners are re-placed and the effects resync. */
    void followTimelineJumpAt (int start);

    /** Computes the sources shared by all notes for the sub-block [start, start + count)
        of the block's buffer into the global source buffer, runs the global router where
        a route needs it, and feeds the effects chain. */
    void renderGlobals (const juce::AudioBuffer<float>& buffer, int start, int count);

    /** Runs the clearing a reset asked for; the audio block loop calls it
        first. Never allocates or locks. */
    bool runRequestedReset() noexcept;

    /** Applies the LIVE mode in use to every look-ahead stage; runs only
        between blocks (preparation, or the LIVE switch's apply step). */
    void takeLiveMode();

    void handleAsyncUpdate() override;
    void takeRestoredSeed() noexcept;
    void clearInPlace() noexcept;
    static std::uint32_t drawProjectSeed();

    // The audio block loop.
    void refreshRoutes();
    void boundInput (juce::AudioBuffer<float>& buffer) noexcept;
    /** Renders [start, start + length) of the block with subBlockEvents. */
    void renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int length);
    void renderVoiceSpan (int from, int to);
    void markActiveVoicesDirty() noexcept;
    GlobalSources::Block globalSourcesBlock (const juce::AudioBuffer<float>& buffer, int start, int count) const noexcept;
    void feedEffects (int start, int count);
    void runOutputStage (juce::AudioBuffer<float>& buffer, int start, int count);
    void publishBlockValues (const juce::AudioBuffer<float>& buffer, int numSamples);
    void publishScope (int newestVoice) noexcept;
    qv::matrix::Router* newestVoiceRouter() noexcept;
    qv::NoteHandler::Settings readNoteSettings() const noexcept;
    // What the tail estimate reads on other threads.
    std::atomic<double> sampleRateForHost { 44100.0 };
    LatencyReport latencyReport { *this, fxChain };

    int preparedBlockLength = 1;
    /** Set by a preparation at a rate the instrument plays at; until then,
        and after a preparation at any other rate, blocks come out silent. */
    std::atomic<bool> playable { false };
    std::atomic<int> preparationCount { 0 };

    qv::fx::Parameters fxParameters;
    qv::fx::Context fxContext;
    qv::matrix::RouteList routes;
    std::array<qv::follower::Parameters, 3> followerParameters;

    GlobalSources globalSources;
    bool globalRouterRequested = false; // the modulation display shows global sources
    qv::SubBlockControl parameterControl { midiLearn, hostAutomation };
    bool fxPrimed = false;
    bool effectsTrackNotes = false;
    double voiceTempo = 120.0;
    VoiceBank voiceBank;
    qv::timing::TempoStep tempoStep { voiceBank.freeRunners, voiceBank.envelopeParameters };
    std::uint32_t projectSeedChangesTaken = 0;
    juce::AudioBuffer<float> voiceBus;
    qv::midi::SubBlockEvents subBlockEvents; // the events of the sub-block being rendered
    KeyboardMerge keyboardMerge;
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

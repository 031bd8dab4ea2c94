#pragma once

#include "engine/global/Follower.h"
#include "engine/global/GlobalChannels.h"
#include "engine/global/JoystickRecorder.h"
#include "engine/voice/SubBlockEvents.h"
#include "fx/Modulation.h"
#include "matrix/Layout.h"
#include "matrix/Router.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/*  The modulation sources shared by all notes, rendered once per sub-block
    before any voice: the external input, the joystick (live or replayed),
    the mod wheel, the macros, the three followers, the global matrix router
    where a route needs it, and the harmonic tremolo's odd and even gains.

    The joystick, the wheel and the macros glide through one-pole smoothers
    of 20 ms so that a stepped control never clicks a voice. The followers
    normally run a whole sub-block at a time; only when a route sets their
    attack or release do they run one sample at a time, each sample's times
    taken from the router. */
class GlobalSources
{
public:
    /** Left and right of one input bus inside the block's buffer; null when
        the bus is off or lies beyond the buffer. */
    struct BusChannels
    {
        const float* left = nullptr;
        const float* right = nullptr;
        bool used() const noexcept { return left != nullptr; }
    };

    /** What one sub-block brings. */
    struct Block
    {
        int count = 0;
        std::array<BusChannels, 2> buses {}; ///< the input and the sidechain
        double sampleRate = 44100.0;
        double tempo = 120.0;
        /** The song position of each sample of the sub-block, or null. */
        const double* beatPositions = nullptr;
        bool followsHost = false;
        std::int64_t hostSamplePosition = 0;
        /** The mod wheel before this sub-block's controller 1 messages. */
        float modWheel = 0.0f;
        /** The sub-block's MIDI, positions relative to its start. */
        qv::midi::SubBlockEvents events;
        /** The global router runs even when no route needs it. */
        bool routerRequested = false;
    };

    /** The parameters read, bound by id. */
    struct Parameters
    {
        void attach (juce::AudioProcessorValueTreeState& tree);

        const std::atomic<float>* extBus = nullptr;
        const std::atomic<float>* extChannels = nullptr;
        const std::atomic<float>* extGain = nullptr;
        const std::atomic<float>* joyX = nullptr;
        const std::atomic<float>* joyY = nullptr;
        const std::atomic<float>* morph = nullptr;
        std::array<const std::atomic<float>*, 4> macros {};
    };

    /** The objects the processor owns and this unit works on. */
    struct Bindings
    {
        const qv::matrix::Layout* layout = nullptr;
        const qv::matrix::RouteList* routes = nullptr;
        std::array<qv::follower::Detector, 3>* followers = nullptr;
        const std::array<qv::follower::Parameters, 3>* followerParameters = nullptr;
        qv::JoystickRecorder* recorder = nullptr;
        std::atomic<float>* inputPeak = nullptr;
    };

    void attach (juce::AudioProcessorValueTreeState& tree, const Bindings& objects);

    /** Sizes the buffers, finds the rows of the global channels, sets the
        smoothing coefficient and starts the joystick and macro smoothers at
        their parameters' values. Sets the harmonic gains to 1. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Renders every source of the sub-block up to the harmonic gains. */
    void render (const Block& block);

    /** The per-sample values of the effect destinations of the last render,
        or null when no route reaches an effect. */
    const qv::fx::Modulation* getEffectModulation() const noexcept;

    /** The harmonic tremolo's gains for the voices: odd harmonics on one
        channel, even on the other, opposite phases of one LFO (mode 0), or
        1 for both when the tremolo is off. */
    void renderHarmonicGains (int mode, const float* phase, const float* depth, int count) noexcept;

    const juce::AudioBuffer<float>& getChannels() const noexcept { return channels; }

    /** The global matrix router; the modulation display tracks its range. */
    qv::matrix::Router& getRouter() noexcept { return router; }
    int getMaximumBlockSize() const noexcept { return channels.getNumSamples(); }

private:
    using FollowerInputs = std::array<const float*, qv::follower::Detector::maxInputs>;

    void renderExternalInput (const Block& block) noexcept;
    void renderJoystick (const Block& block) noexcept;
    void renderModWheel (const Block& block) noexcept;
    void renderMacros (int count) noexcept;
    void gatherFollowerInputs (const Block& block) noexcept;
    void runFollowers (int count) noexcept;
    void runFollowersAndRouterPerSample (int count, bool followerTimesRouted, bool effectsRouted) noexcept;
    std::array<bool, 2> selectedBuses (const Block& block, int busChoice) const noexcept;
    static float read (const std::atomic<float>* p) noexcept { return p != nullptr ? p->load() : 0.0f; }

    Parameters parameters;
    Bindings bound;

    juce::AudioBuffer<float> channels;
    juce::AudioBuffer<float> followerScratch; // sums and differences fed to followers
    qv::matrix::Router router;
    std::vector<float> sourceValues;
    std::array<int, globalchannel::routedCount> sourceRows {};
    std::vector<qv::fx::Modulation> effectModulation;
    bool effectsRouted = false;

    float smoothing = 0.001f;
    float joystickXState = 0.0f;
    float joystickYState = 0.0f;
    float wheelState = 0.0f;
    std::array<float, 4> macroStates {};
    std::array<float, 3> lastFollowerValues {};

    std::array<FollowerInputs, 3> followerInputs {};
    std::array<int, 3> followerInputCount {};
    std::array<qv::follower::Settings, 3> followerSettings {};
};

#pragma once

#include "JuceIncludes.h"
#include "engine/VoiceContext.h"
#include "matrix/Layout.h"

/*  What the processor keeps between sub-blocks to render the modulation
    sources shared by all notes: the parameters it reads, the 20 ms
    smoothers of the joystick, the mod wheel and the macros, and the router's
    view of the global source channels. */
struct GlobalSourceState
{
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

    /** Sizes the router's source values for the layout, finds the rows of
        the global channels, sets the smoothing coefficient and starts the
        joystick and macro smoothers at their parameters' values. */
    void prepare (double sampleRate, const qv::matrix::Layout& layout);

    static float read (const std::atomic<float>* p, float fallback = 0.0f) noexcept { return p != nullptr ? p->load() : fallback; }

    Parameters parameters;
    float smoothing = 0.001f;
    float joystickXState = 0.0f;
    float joystickYState = 0.0f;
    float wheelState = 0.0f;
    std::array<float, 4> macroStates {};
    std::vector<float> sourceValues;
    std::array<int, globalchannel::routedCount> sourceRows {};
    std::array<float, 3> lastFollowerValues {};
};

#pragma once

// The sources shared by all notes, wired as the processor wires them (the
// instrument's parameter tree and matrix layout, the routes from the pins,
// the three followers, the joystick recorder, the published input peak) and
// driven the way its block loop drives them: the tempo step, then one
// render per sub-block of a buffer with the input and the sidechain on
// channels 0-1 and 2-3.

#include "engine/global/GlobalSources.h"
#include "engine/timing/TempoStep.h"
#include "engine/voice/StringVoice.h"
#include "matrix/MatrixTables.h"
#include "matrix/PinState.h"
#include "matrix/RouteList.h"
#include "params/ExactValues.h"
#include "params/ParameterLayout.h"
#include "support/BareProcessor.h"

#include <array>
#include <atomic>
#include <memory>

namespace globalrig
{
class GlobalSourcesRig
{
public:
    GlobalSourcesRig (double sampleRate, int maximumBlockSize)
    {
        qv::params::writeExactDefaults (tree);
        for (int i = 0; i < 3; ++i)
            followerParameters[(size_t) i].attach (tree, i);
        for (int e = 0; e < 4; ++e)
            envelopeParameters[(size_t) e].attach (tree, e);
        GlobalSources::Bindings objects;
        objects.layout = layout.get();
        objects.routes = &routes;
        objects.followers = &followers;
        objects.followerParameters = &followerParameters;
        objects.recorder = &recorder;
        objects.inputPeak = &inputPeak;
        sources.attach (tree, objects);
        prepare (sampleRate, maximumBlockSize);
    }

    void prepare (double sampleRate, int maximumBlockSize)
    {
        rate = sampleRate;
        routes.prepare (*layout);
        routes.setLeadingDestinations (StringVoice::perSampleDestinations());
        for (auto& follower : followers)
            follower.prepare (sampleRate);
        for (auto& runner : freeRunners)
            runner.prepare (sampleRate);
        tempo.prepare (sampleRate, maximumBlockSize);
        sources.prepare (sampleRate, maximumBlockSize);
    }

    /** Moves a parameter to a real value as a host would. */
    void set (const char* id, float realValue)
    {
        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    /** The tempo step of one block, with what the play head (if any) reports. */
    void runTempoStep (const juce::MidiBuffer& midi, int numSamples, juce::AudioPlayHead* playHead = nullptr)
    {
        tempo.run (midi, numSamples, playHead);
    }

    /** Renders the sub-block [start, start + count) of io, with its MIDI
        (positions relative to start) and the wheel as it stood before it. */
    void render (const juce::AudioBuffer<float>& io, int start, int count,
                 const juce::MidiBuffer* midi = nullptr, float modWheel = 0.0f)
    {
        routes.rebuild (pins);
        const auto& follower = tempo.getFollower();
        GlobalSources::Block block;
        block.count = count;
        for (int b = 0; b < 2; ++b)
            block.buses[(size_t) b] = { io.getReadPointer (2 * b, start), io.getReadPointer (2 * b + 1, start) };
        block.sampleRate = rate;
        block.tempo = follower.getTempo();
        block.beatPositions = follower.beatPositionsFrom (start, count);
        block.followsHost = follower.getTimeline().followsHost;
        block.hostSamplePosition = follower.hostSamplePositionAt (start);
        block.modWheel = modWheel;
        if (midi != nullptr)
            block.events = qv::midi::SubBlockEvents::of (*midi);
        sources.render (block);
    }

    float last (int channel, int count) const { return sources.getChannels().getSample (channel, count - 1); }

    testsupport::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "OrvoPL7", qv::params::createInstrumentLayout() };
    std::unique_ptr<qv::matrix::Layout> layout = strings::makeMatrixLayout();
    qv::matrix::PinState pins { *layout };
    qv::matrix::RouteList routes;
    std::array<qv::follower::Detector, 3> followers;
    std::array<qv::follower::Parameters, 3> followerParameters;
    qv::JoystickRecorder recorder;
    std::atomic<float> inputPeak { 0.0f };
    qv::timing::TempoStep::Runners freeRunners;
    qv::timing::TempoStep::RunnerParameters envelopeParameters;
    qv::timing::TempoStep tempo { freeRunners, envelopeParameters };
    GlobalSources sources;
    double rate = 44100.0;
};
} // namespace globalrig

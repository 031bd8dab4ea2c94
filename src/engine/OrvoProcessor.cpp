/*
 * Builds the processor and prepares it for playback. The constructor creates the parameter tree,
 * binds the parameter groups to it, points the shared voice context at its members and only then
 * creates the voices against that context. prepareToPlay sizes every buffer and resets the engine
 * objects for one rate and block size. reset() only sets a flag; the audio thread re-runs
 * preparation through runRequestedPreparation. The remaining overrides answer host queries about
 * programs, buses, state and latency.
 */
#include "engine/OrvoProcessor.h"

#include "matrix/EnvelopeDimming.h"
#include "matrix/MatrixTables.h"
#include "params/ExactValues.h"
#include "ui/panel/OrvoEditor.h"

namespace
{
// The constructor creates exactly this many voices and hands them all to the allocator.
constexpr int numVoices = 46;
// Smallest length of the per-sample beat and host position arrays; a larger maximum block size
// grows them.
constexpr int hostPositionEntries = 8192;
} // namespace

OrvoProcessor::OrvoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "OrvoPL7", createParameterLayout()),
      midiLearn (*this, parameters, "Orvo PL-7"),
      matrixLayout (strings::makeMatrixLayout()),
      pins (*matrixLayout),
      modulationDisplay (*matrixLayout),
      isStandalone (wrapperType == juce::AudioProcessor::wrapperType_Standalone)
{
    qv::params::writeExactDefaults (parameters);
    projectSeed.store (drawProjectSeed());

    // The context is filled before any voice exists, because each voice is constructed with a
    // reference to it.
    voiceContext.layout = matrixLayout.get();
    voiceContext.routes = &routes;
    voiceContext.globalSources = &globalSources;
    voiceContext.controllers = &noteHandler.controllers;
    // prepareToPlay copies the seed again, so a seed stored between construction and playback
    // still reaches the voices.
    voiceContext.projectSeed = projectSeed.load();
    voiceContext.voice = &voiceParameters;
    voiceContext.envelopes = envelopeParameters;
    voiceContext.filters = &filterParameters;
    voiceContext.freeRunners = freeRunners.data();
    voiceContext.tempo = &voiceTempo;
    voiceContext.noteCounter = &noteCounter;
    voiceContext.timeline = &timelineSeeding;
    voiceContext.frequenciesNeeded = &voiceAllocator.tracking;

    voiceParameters.attach (parameters);

    for (int i = 0; i < 4; ++i)
    {
        envelopeParameters[i].attach (parameters, i);
        envelopeParameters[i].precise = true;
    }
    filterParameters.attach (parameters);
    fxParameters.attach (parameters);
    for (int i = 0; i < 3; ++i)
        followerParameters[(size_t) i].attach (parameters, i);
    globalState.parameters.attach (parameters);
    qv::envelope::attachMatrixDimming (*matrixLayout, parameters);

    engineParameters.voiceMode = parameters.getRawParameterValue ("voiceMode");
    engineParameters.mpe = parameters.getRawParameterValue ("mpe");
    engineParameters.restrike = parameters.getRawParameterValue ("restrike");
    engineParameters.unison = parameters.getRawParameterValue ("unison");
    engineParameters.glide = parameters.getRawParameterValue ("glide");
    engineParameters.limiter = parameters.getRawParameterValue ("limiter");
    engineParameters.live = parameters.getRawParameterValue ("live");

    // Reserving first keeps the vector from reallocating while its raw pointers are collected.
    voices.reserve (numVoices);
    std::vector<StringVoice*> voicePointers;
    for (int i = 0; i < numVoices; ++i)
    {
        voices.push_back (std::make_unique<StringVoice> (voiceContext));
        voicePointers.push_back (voices.back().get());
    }
    // The allocator gets non-owning pointers; the voices vector keeps ownership for the
    // processor's lifetime.
    voiceAllocator.setVoices (std::move (voicePointers));
    noteHandler.setTargets (&voiceTargets);
}

OrvoProcessor::~OrvoProcessor()
{
    // Cancelling a pending update keeps handleAsyncUpdate from running on an object that is being
    // destroyed.
    cancelPendingUpdate();
}

std::uint32_t OrvoProcessor::drawProjectSeed()
{
    // One generator per constructing thread, seeded on that thread's first use.
    thread_local juce::Random random = []
    {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    const auto seed = (std::uint32_t) random.nextInt();
    // Clamps 0 and 1 up to 1. A negative nextInt wraps to a large unsigned value and is kept, e.g.
    // -5 becomes 4294967291.
    return seed > 1 ? seed : 1u;
}

const juce::String OrvoProcessor::getName() const { return "Orvo PL-7"; }

void OrvoProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A host reporting a block size of 0 still gets buffers of one sample.
    const int n = std::max (1, maximumBlockSize);
    preparedBlockLength = n;
    currentSampleRate = sampleRate;
    // Bursts are seeded from the project's seed as it stands when playing starts.
    voiceContext.projectSeed = projectSeed.load();

    for (auto& voice : voices)
        voice->prepare (sampleRate, n);
    routes.prepare (*matrixLayout);
    for (auto& runner : freeRunners)
        runner.prepare (sampleRate);
    for (auto& follower : followers)
        follower.prepare (sampleRate);
    // The largest double makes the MIDI clock read as having had no tick for a long time.
    midiClock.samplesSinceTick = std::numeric_limits<double>::max();
    clock.prepare (sampleRate);

    // The arrays hold at least 8192 entries, and more when the host's block is longer.
    const auto positions = (size_t) std::max (hostPositionEntries, maximumBlockSize);
    hostBeatPositions.assign (positions, 0.0);
    hostSamplePositions.assign (positions, 0);

    fxChain.prepare (sampleRate, n);
    fxModulation.assign ((size_t) n, {});

    limiter.prepare (sampleRate);
    // The switch is given the look-ahead latency of the effects and the limiter together; without
    // a live parameter it starts in LIVE.
    liveSwitch.prepare (sampleRate, fxChain.getLatencySamples() + limiter.getLatencySamples(),
                        engineParameters.live == nullptr || engineParameters.live->load() > 0.5f);
    takeLiveMode();
    // The latency is reported only after takeLiveMode, so it matches the mode now in use: 0 in
    // LIVE, otherwise the effects' and the limiter's look-ahead added.
    setLatencySamples (currentLatencySamples());
    noteHandler.reset();

    voiceBus.setSize (2, n);
    voiceBus.clear();
    voiceBusZeroed = true;
    globalSources.setSize (globalchannel::count, n);
    globalSources.clear();
    // Until the global sources are computed per sub-block, the harmonic
    // tremolo's gains stand at 1 so the voices pass unchanged.
    juce::FloatVectorOperations::fill (globalSources.getWritePointer (globalchannel::oddHarmonicGain), 1.0f, n);
    juce::FloatVectorOperations::fill (globalSources.getWritePointer (globalchannel::evenHarmonicGain), 1.0f, n);
    voiceContext.globalSampleCount = n;
    voiceAllocator.prepare (n);
    followerInput.setSize (6, n);
    // Reserving the event storage here keeps the audio thread from growing it when it copies a
    // block's events.
    subBlockMidi.ensureSize (8192);
    globalRouter.prepare (*matrixLayout);
    globalState.prepare (sampleRate, *matrixLayout);
    fxPrimed = false;

    keyboardState.reset();
    for (auto& blocker : dcBlockers)
        blocker.prepare (sampleRate);
    // Other threads can read the counter to tell that a new preparation happened.
    ++preparationCount;
}

bool OrvoProcessor::runRequestedPreparation()
{
    // The exchange clears the flag in the same step it reads it, so one request leads to exactly
    // one preparation.
    if (! reprepareRequested.exchange (false, std::memory_order_acq_rel))
        return false;
    // It uses the rate and block size from the host's last preparation.
    prepareToPlay (getSampleRate(), getBlockSize());
    return true;
}

void OrvoProcessor::releaseResources() {}

double OrvoProcessor::getTailLengthSeconds() const { return 0.0; }
bool OrvoProcessor::acceptsMidi() const { return true; }
bool OrvoProcessor::producesMidi() const { return false; }
bool OrvoProcessor::isMidiEffect() const { return false; }

void OrvoProcessor::reset()
{
    // Nothing is cleared here; the audio thread re-prepares at its next block.
    reprepareRequested.store (true, std::memory_order_release);
}

juce::AudioProcessorEditor* OrvoProcessor::createEditor() { return new OrvoEditor (*this); }
bool OrvoProcessor::hasEditor() const { return true; }

int OrvoProcessor::getNumPrograms()
{
    // VST3 hosts are offered a single program whatever presets exist.
    if (wrapperType == juce::AudioProcessor::wrapperType_VST3)
        return 1;
    // Reports at least one program, even when there are no presets.
    return std::max (1, presets.getNumPresets());
}

int OrvoProcessor::getCurrentProgram()
{
    // A negative index from the manager is reported as program 0.
    return std::max (0, presets.getCurrentIndex());
}

void OrvoProcessor::setCurrentProgram (int index)
{
    presets.loadPreset (index);
}

const juce::String OrvoProcessor::getProgramName (int index)
{
    if (presets.getNumPresets() == 0)
        return index == 0 ? "Init" : juce::String();
    return presets.getPresetName (index);
}

void OrvoProcessor::changeProgramName (int, const juce::String&) {}

void OrvoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ignoreUnused (destData);
}

void OrvoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ignoreUnused (data, sizeInBytes);
}

bool OrvoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    // The main output has to exist and be mono or stereo; disabled inputs are accepted in any
    // layout.
    if (layouts.outputBuses.isEmpty() || ! isMonoOrStereo (layouts.getMainOutputChannelSet()))
        return false;

    for (const auto& input : layouts.inputBuses)
        if (! input.isDisabled() && ! isMonoOrStereo (input))
            return false;

    return true;
}

void OrvoProcessor::hostParameterPoints (juce::AudioProcessorParameter& parameter,
                                         const qv::hostautomation::TimedPoint* points, int count)
{
    hostAutomation.add (parameter, points, count);
}

void OrvoProcessor::handleAsyncUpdate()
{
    // Runs on the message thread after the audio thread triggers it when the LIVE switch changes,
    // so the host learns the new latency.
    setLatencySamples (currentLatencySamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvoProcessor();
}

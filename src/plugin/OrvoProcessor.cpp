#include "plugin/OrvoProcessor.h"

#include "Product.h"
#include "fx/TailEstimate.h"

#include "matrix/EnvelopeDimming.h"
#include "matrix/MatrixTables.h"
#include "params/ExactValues.h"
#include "params/ParameterLayout.h"
#include "plugin/SavedStateOwners.h"
#include "state/presets/FactoryPresets.h"
#include "state/presets/InstrumentConfig.h"
#include "ui/panel/OrvoEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
constexpr int numVoices = 46;

/** A bound parameter's value now. The processor binds only ids of its own
    layout, so the value is always there and its default lives in the layout alone. */
float boundValue (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

/** Lowers a published minimum without losing the reader's reset to 1. */
void lowerTo (std::atomic<float>& published, float value) noexcept
{
    auto current = published.load (std::memory_order_relaxed);
    while (value < current
           && ! published.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}
} // namespace

OrvoProcessor::OrvoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "OrvoPL7", createParameterLayout()),
      midiLearn (*this, parameters, product::name),
      matrixLayout (strings::makeMatrixLayout()),
      pins (*matrixLayout),
      modulationDisplay (*matrixLayout),
      isStandalone (wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      presets (parameters, presetConfig(), strings::factoryPresets()),
      voiceBank ({ parameters, *matrixLayout, routes, globalSources.getChannels() }, numVoices, 1)
{
    qv::params::writeExactDefaults (parameters);
    projectSeed.store (drawProjectSeed());
    voiceBank.context.projectSeed = projectSeed.load();

    fxParameters.attach (parameters);
    for (int i = 0; i < 3; ++i)
        followerParameters[(size_t) i].attach (parameters, i);
    GlobalSources::Bindings globalObjects;
    globalObjects.layout = matrixLayout.get();
    globalObjects.routes = &routes;
    globalObjects.followers = &followers;
    globalObjects.followerParameters = &followerParameters;
    globalObjects.recorder = &recorder;
    globalObjects.inputPeak = &published.inputPeak;
    globalSources.attach (parameters, globalObjects);
    qv::envelope::attachMatrixDimming (*matrixLayout, parameters);

    const auto bind = [this] (const char* id)
    {
        auto* value = parameters.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    engineParameters.voiceMode = bind ("voiceMode");
    engineParameters.mpe = bind ("mpe");
    engineParameters.restrike = bind ("restrike");
    engineParameters.unison = bind ("unison");
    engineParameters.glide = bind ("glide");
    engineParameters.limiter = bind ("limiter");
    engineParameters.live = bind ("live");
    engineParameters.morph = bind ("morph");
    engineParameters.decay = bind ("decay");
    engineParameters.release = bind ("release");

    // A controller must never switch the limiter or LIVE under the player's hands.
    midiLearn.setRefusedIds ({ "limiter", "live" });
    hostAutomation.attach (getParameters(), parameters);
}

OrvoProcessor::~OrvoProcessor()
{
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
    return seed > 1 ? seed : 1u;
}

juce::AudioProcessorValueTreeState::ParameterLayout OrvoProcessor::createParameterLayout()
{
    return qv::params::createInstrumentLayout();
}

const juce::String OrvoProcessor::getName() const { return product::name; }

void OrvoProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // This preparation answers a reset asked for before it: a VST3 host stops
    // processing (which resets) before it prepares again.
    resetRequested.store (false, std::memory_order_release);
    if (! (sampleRate > 0.0 && sampleRate <= highestSampleRate)) // NaN fails both
    {
        playable.store (false, std::memory_order_release);
        std::fputs ((juce::String (product::maker) + ": " + product::name + " does not play at a sample rate of "
                     + juce::String (sampleRate) + " Hz (it plays above 0 and up to "
                     + juce::String ((int) highestSampleRate) + " Hz) and stays silent until prepared at one it plays at\n")
                        .toRawUTF8(),
                    stderr);
        return;
    }

    // The host's block is rendered in sub-blocks of at most this length.
    const int n = std::clamp (maximumBlockSize, 1, longestSubBlock);
    preparedBlockLength = n;
    currentSampleRate = sampleRate;
    // Bursts are seeded from the project's seed as it stands when playing starts.
    voiceBank.context.projectSeed = projectSeed.load();

    voiceBank.prepare (sampleRate, n);
    routes.prepare (*matrixLayout);
    routes.setLeadingDestinations (StringVoice::perSampleDestinations());
    for (auto& follower : followers)
        follower.prepare (sampleRate);
    const int positionedBlock = std::min (maximumBlockSize, longestPositionedBlock);
    tempoStep.prepare (sampleRate, positionedBlock);

    fxChain.prepare (sampleRate, n);

    outputStage.prepare (sampleRate);
    sampleRateForHost.store (sampleRate);
    // The hold covers the whole look-ahead, whichever mode the stages are in now.
    liveSwitch.prepare (sampleRate, fxChain.getSplitterSize() + fxChain.getFlangerLatency() + outputStage.getLatencySamples(),
                        boundValue (engineParameters.live) > 0.5f, fxChain.getSplitterSize() + fxChain.getFlangerLatency());
    takeLiveMode();
    latencyReport.report();

    voiceBus.setSize (2, n);
    voiceBus.clear();
    voiceBusZeroed = true;
    globalSources.prepare (sampleRate, n);
    hostAutomation.prepare (positionedBlock);
    fxPrimed = false;

    keyboardState.reset();
    keyboardMerge.prepare();
    ++preparationCount;
    playable.store (true, std::memory_order_release);
}

bool OrvoProcessor::runRequestedReset() noexcept
{
    if (! resetRequested.exchange (false, std::memory_order_acq_rel))
        return false;
    clearInPlace();
    return true;
}

void OrvoProcessor::clearInPlace() noexcept
{
    // Everything keeps its size and sample rate: only the sound and the note
    // state go. Preparing again here would plan FFTs (the planner's lock and
    // the heap) on the audio thread.
    for (auto& voice : voiceBank.voices)
        voice->reset();
    for (auto& runner : voiceBank.freeRunners)
        runner.prepare (currentSampleRate);
    for (auto& follower : followers)
        follower.prepare (currentSampleRate);
    tempoStep.reset();
    fxChain.reset();
    outputStage.reset();
    voiceBank.noteHandler.reset();
    voiceBank.allocator.prepare (preparedBlockLength);
    voiceBus.clear();
    voiceBusZeroed = true;
    fxPrimed = false;
}

void OrvoProcessor::releaseResources() {}

double OrvoProcessor::getTailLengthSeconds() const
{
    qv::fx::TailEstimate tail;
    tail.read (fxParameters, pins);
    tail.decay = boundValue (engineParameters.decay);
    tail.release = boundValue (engineParameters.release);
    tail.splitterSize = fxChain.getSplitterSize();
    tail.flangerLatency = fxChain.getFlangerLatency();
    tail.harmonicTremoloLive = fxChain.isHarmonicTremoloLive();
    tail.flangerLive = fxChain.isFlangerLive();
    tail.sampleRate = sampleRateForHost.load();
    tail.bpm = published.engineBpm.load();
    return tail.seconds();
}
bool OrvoProcessor::acceptsMidi() const { return true; }
bool OrvoProcessor::producesMidi() const { return false; }
bool OrvoProcessor::isMidiEffect() const { return false; }

void OrvoProcessor::reset()
{
    // Any thread may ask; the audio thread clears at its next block, so the
    // clearing never races a block in progress.
    resetRequested.store (true, std::memory_order_release);
}

juce::AudioProcessorEditor* OrvoProcessor::createEditor() { return new OrvoEditor (*this); }
bool OrvoProcessor::hasEditor() const { return true; }

int OrvoProcessor::getNumPrograms()
{
    if (wrapperType == juce::AudioProcessor::wrapperType_VST3)
        return 1;
    return std::max (1, presets.getNumPresets());
}

int OrvoProcessor::getCurrentProgram()
{
    // Never a program the host was not offered (a VST3 host sees one).
    const auto index = presets.getCurrentIndex();
    return index >= 0 && index < getNumPrograms() ? index : 0;
}

void OrvoProcessor::setCurrentProgram (int index)
{
    presets.loadPreset (index);
}

const juce::String OrvoProcessor::getProgramName (int index)
{
    return presets.getPresetName (index);
}

qv::presets::Config OrvoProcessor::presetConfig()
{
    auto config = strings::presetConfig ({ pins, recorder, fxChain.getOrder(),
                                           [this] { updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); } });
    // The state save copies the tree under MIDI learn's lock: "presetName" is
    // written under the same one.
    config.stateLock = &midiLearn.getMappingsLock();
    return config;
}

void OrvoProcessor::changeProgramName (int, const juce::String&) {}

void OrvoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    qv::savedstate::save (savedStateOwners (*this), destData);
}

void OrvoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

juce::String OrvoProcessor::restoreState (const void* data, int sizeInBytes)
{
    return qv::savedstate::restore (savedStateOwners (*this), data, sizeInBytes);
}

void OrvoProcessor::takeRestoredSeed() noexcept
{
    const auto changes = projectSeedChanges.load (std::memory_order_acquire);
    if (changes == projectSeedChangesTaken)
        return;
    projectSeedChangesTaken = changes;
    voiceBank.context.projectSeed = projectSeed.load (std::memory_order_relaxed);
}

bool OrvoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (layouts.outputBuses.isEmpty() || ! isMonoOrStereo (layouts.getMainOutputChannelSet()))
        return false;

    for (const auto& input : layouts.inputBuses)
        if (! input.isDisabled() && ! isMonoOrStereo (input))
            return false;

    return true;
}

bool OrvoProcessor::hostParameterPoints (juce::AudioProcessorParameter& parameter, const qv::hostautomation::TimedPoint* points,
                                         int count, qv::hostautomation::Joining joining)
{
    return hostAutomation.add (parameter, points, count, joining);
}

void OrvoProcessor::hostBlockGoesOnAfterThis()
{
    hostAutomation.keepPointsPastBlock();
}

void OrvoProcessor::handleAsyncUpdate()
{
    latencyReport.report();
}

//==============================================================================
// The audio block loop: the order of everything that happens in one block,
// the cut into sub-blocks, and voices rendered up to each MIDI event.

void OrvoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    if (! playable.load (std::memory_order_acquire))
    {
        // Never prepared, or prepared at a rate the instrument does not play
        // at: nothing of the engine is sized for this, so nothing of it runs.
        buffer.clear();
        midi.clear();
        return;
    }
    runRequestedReset();
    takeRestoredSeed();

    if (liveSwitch.beginBlock (boundValue (engineParameters.live) > 0.5f, fxChain.recordsTails()))
    {
        takeLiveMode();
        triggerAsyncUpdate();
    }

    const int numSamples = buffer.getNumSamples();

    // With no samples there is no position to place the on-screen keyboard's
    // events at; they wait in its queue for the next block.
    if (numSamples > 0)
        keyboardMerge.merge (keyboardState, midi, numSamples);

    runTempoStep (midi, numSamples);
    const auto& timeline = tempoStep.getFollower().getTimeline();
    parameterControl.beginBlock (timeline.positionsPresent ? tempoStep.getFollower().getHostSamplePositions() : nullptr,
                                 numSamples, timeline.followsHost);
    refreshRoutes();
    published.inputPeak.store (0.0f, std::memory_order_relaxed);
    globalRouterRequested = modulationDisplay.beginBlock (routes, globalSources.getRouter(), newestVoiceRouter());
    boundInput (buffer);

    // The block's events are walked once, sub-block after sub-block: a block
    // of many events cut into many sub-blocks never reads them from its start
    // again. Events outside the block (a host's mistake) are placed at its edges.
    const int lastSample = numSamples - 1;
    auto nextEvent = midi.cbegin();
    for (int start = 0; start < numSamples;)
    {
        followTimelineJumpAt (start);
        int end = tempoStep.getFollower().jumpBefore (start, start + std::min (numSamples - start, preparedBlockLength));
        // Learned controllers and automation land on their own samples.
        end = parameterControl.beginSubBlock (midi, nextEvent, numSamples, start, end);
        if (parameterControl.takeEngineChanges())
            markActiveVoicesDirty();

        auto endEvent = nextEvent;
        while (endEvent != midi.cend() && juce::jlimit (0, lastSample, (*endEvent).samplePosition) < end)
            ++endEvent;
        subBlockEvents = { nextEvent, endEvent, start, lastSample };
        renderSubBlock (buffer, start, end - start);
        nextEvent = endEvent;
        start = end;
    }
    subBlockEvents = {};

    if (numSamples == 0)
    {
        // A block without samples still carries its messages: a note-off
        // dropped here would leave a note hanging.
        voiceBank.noteHandler.applySettings (readNoteSettings());
        voiceBank.readSettings (voiceTempo, &routes);
        voiceBank.timeline.hostRunning = false; // no timeline is followed without samples
        for (const auto event : midi)
        {
            midiLearn.handleController (event.data, event.numBytes);
            if (voiceBank.noteHandler.handle (event.data, event.numBytes, 0))
                markActiveVoicesDirty();
        }
    }
    parameterControl.endBlock (numSamples);

    const int outputChannels = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    for (int channel = std::max (0, outputChannels); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
    midi.clear();

    liveSwitch.applyFade (buffer.getArrayOfWritePointers(), std::max (0, outputChannels), numSamples);
    publishBlockValues (buffer, numSamples);
}

void OrvoProcessor::boundInput (juce::AudioBuffer<float>& buffer) noexcept
{
    // A NaN or infinity from the input would reach the exciters and the
    // followers, hold voices on through a NaN peak and poison filter state;
    // it is taken as silence. A finite value near the float limit overflows
    // the followers' filters just the same, so the input is bounded far above
    // any real signal (+-16 is +24 dBFS). The input channels are free to
    // change: the output overwrites them.
    constexpr float inputBound = 16.0f;
    const int inputChannels = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int channel = 0; channel < inputChannels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -inputBound, inputBound) : 0.0f;
    }
}

qv::NoteHandler::Settings OrvoProcessor::readNoteSettings() const noexcept
{
    qv::NoteHandler::Settings settings;
    settings.voiceMode = juce::jlimit (0, 2, (int) boundValue (engineParameters.voiceMode));
    settings.newVoice = boundValue (engineParameters.restrike) >= 1.0f;
    settings.unison = juce::jlimit (0, 7, (int) boundValue (engineParameters.unison)) + 1;
    settings.glideSeconds = std::max (0.0f, boundValue (engineParameters.glide));
    settings.mpe = boundValue (engineParameters.mpe) > 0.5f;
    return settings;
}

void OrvoProcessor::renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int length)
{
    voiceBank.noteHandler.applySettings (readNoteSettings());
    voiceBank.readSettings (voiceTempo, &routes);

    // Bursts started while the host plays are seeded from the timeline, so
    // that every bounce of a song plucks the same strings the same way.
    voiceBank.timeline.hostRunning = tempoStep.getFollower().getTimeline().followsHost;
    voiceBank.timeline.position = tempoStep.getFollower().hostSamplePositionAt (start);

    renderGlobals (buffer, start, length);

    if (! voiceBusZeroed)
        voiceBus.clear();
    voiceBusZeroed = true;

    int previous = 0;
    for (const auto event : subBlockEvents)
    {
        const int position = juce::jlimit (0, length, event.samplePosition);
        if (position > previous)
            renderVoiceSpan (previous, position);
        eventPosition = position;
        if (voiceBank.noteHandler.handle (event.data, event.numBytes, position))
            markActiveVoicesDirty();
        previous = position;
    }
    if (length > previous)
        renderVoiceSpan (previous, length);
    eventPosition = 0;

    tempoStep.advanceFreeRunners (length);
    // A LIVE switch fades what the effects record along with the output.
    liveSwitch.fadeInput (voiceBus.getWritePointer (0), voiceBus.getWritePointer (1), start, length);
    const qv::fx::Chain::Notes notes { voiceBank.allocator.getNewestFrequencies(), voiceBank.allocator.getNoteCounts(),
                                       voiceBank.allocator.getNoteFrequencies() };
    fxChain.process (voiceBus.getWritePointer (0), voiceBus.getWritePointer (1), length, fxContext,
                     effectsTrackNotes ? &notes : nullptr);

    runOutputStage (buffer, start, length);
    voiceBusZeroed = false;
}

void OrvoProcessor::renderVoiceSpan (int from, int to)
{
    auto& list = voiceBank.allocator.renderList;
    list.clear();
    for (auto& voice : voiceBank.voices)
        if (voice->isActive())
            list.push_back (voice.get());
    if (! list.empty())
        StringVoice::renderVoices (list, voiceBus, from, to - from);
    voiceBank.allocator.trackNotes (from, to - from);
}

void OrvoProcessor::markActiveVoicesDirty() noexcept
{
    for (auto& voice : voiceBank.voices)
        if (voice->isActive())
            voice->markDirty();
}

void OrvoProcessor::refreshRoutes()
{
    routes.rebuild (pins);
}

void OrvoProcessor::runOutputStage (juce::AudioBuffer<float>& buffer, int start, int count)
{
    float* left = voiceBus.getWritePointer (0);
    float* right = voiceBus.getWritePointer (1);
    outputStage.process (left, right, count, liveSwitch.isLive(), boundValue (engineParameters.limiter) > 0.5f);
    const int outputChannels = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    qv::OutputStage::copyToOutputs (left, right, buffer, start, count, outputChannels);
}

void OrvoProcessor::publishBlockValues (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    lowerTo (published.limiterGain, outputStage.takeSmallestGain());

    const int outputChannels = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    const auto peakOf = [&] (int channel)
    {
        return (outputChannels > 0 && numSamples > 0) ? buffer.getMagnitude (channel, 0, numSamples) : 0.0f;
    };
    published.outputPeak[0].store (peakOf (0), std::memory_order_relaxed);
    published.outputPeak[1].store (peakOf (outputChannels >= 2 ? 1 : 0), std::memory_order_relaxed);

    int sounding = 0;
    for (const auto& voice : voiceBank.voices)
        sounding += (voice->isActive() && ! voice->isStolen()) ? 1 : 0;
    published.activeVoiceCount.store (sounding, std::memory_order_relaxed);

    auto& telemetry = published.telemetry;
    const int newest = voiceBank.allocator.newestVoice();
    if (newest < 0)
    {
        telemetry.sounding.store (false, std::memory_order_relaxed);
    }
    else
    {
        const auto& voice = voiceBank.allocator.voice ((size_t) newest);
        const double rate = std::max (1.0, currentSampleRate);
        telemetry.secondsSinceStart.store ((float) ((double) voice.getSamplesSinceStart() / rate), std::memory_order_relaxed);
        const auto sinceRelease = voice.getSamplesSinceRelease();
        telemetry.secondsSinceRelease.store (sinceRelease < 0 ? -1.0f : (float) ((double) sinceRelease / rate),
                                             std::memory_order_relaxed);
        for (int i = 0; i < 4; ++i)
            telemetry.levels[(size_t) i].store (voice.envelope (i).getLevel(), std::memory_order_relaxed);
        telemetry.sounding.store (true, std::memory_order_release);
    }
    publishScope (newest);
    modulationDisplay.endBlock (routes, boundValue (engineParameters.morph), newestVoiceRouter());
}

qv::matrix::Router* OrvoProcessor::newestVoiceRouter() noexcept
{
    const int newest = voiceBank.allocator.newestVoice();
    return newest < 0 ? nullptr : &voiceBank.allocator.voice ((size_t) newest).getRouter();
}

void OrvoProcessor::publishScope (int newest) noexcept
{
    if (newest < 0)
    {
        published.scopeBuffer.publish (nullptr, 0);
        return;
    }

    // One period at the pitch the newest voice plays now (glide, bend,
    // vibrato and modulation included), ending at the string's newest sample.
    const auto& voice = voiceBank.allocator.voice ((size_t) newest);
    const auto& string = voice.getString();
    const double period = currentSampleRate / voice.getCurrentPitch();
    const int periodSamples = std::isfinite (period) ? (int) std::lround (std::clamp (period, 0.0, 1.0e9)) : 0;
    published.scopeBuffer.publishPeriod (string.getLine(), string.getLineMask(), string.getWriteIndex(), periodSamples);
}

void OrvoProcessor::takeLiveMode()
{
    fxChain.setLive (liveSwitch.isLive());
    outputStage.takeLiveMode();
    latencyReport.takeOutputStage (outputStage.getLatencySamples(), liveSwitch.isLive());
}

//==============================================================================
// The tempo step and the timeline.

void OrvoProcessor::runTempoStep (const juce::MidiBuffer& midi, int numSamples)
{
    if (tempoStep.run (midi, numSamples, getPlayHead()))
        fxChain.requestResync();
    const auto& follower = tempoStep.getFollower();
    published.tempoSource.store (follower.getSource(), std::memory_order_relaxed);
    published.engineBpm.store ((float) follower.getTempo(), std::memory_order_relaxed);
    voiceTempo = follower.getTempo();
}

void OrvoProcessor::followTimelineJumpAt (int start)
{
    if (tempoStep.followJumpAt (start))
        fxChain.requestResync();
}

//==============================================================================
// The sources shared by all notes, and the effects' feed.

void OrvoProcessor::renderGlobals (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    count = juce::jlimit (0, globalSources.getMaximumBlockSize(), count);
    voiceBank.context.globalSampleCount = count;
    if (count == 0)
        return;

    globalSources.render (globalSourcesBlock (buffer, start, count));
    feedEffects (start, count);
    globalSources.renderHarmonicGains (fxChain.getVoiceTremoloMode(), fxChain.getVoiceTremoloPhase(),
                                       fxChain.getVoiceTremoloDepth(), count);
    // The voices record their frequencies only while an effect follows the notes.
    effectsTrackNotes = fxChain.needsNotes (fxParameters);
    voiceBank.allocator.tracking = effectsTrackNotes;
}

GlobalSources::Block OrvoProcessor::globalSourcesBlock (const juce::AudioBuffer<float>& buffer, int start, int count) const noexcept
{
    GlobalSources::Block block;
    block.count = count;

    // Where the input buses sit in the block's buffer.
    int firstChannel = 0;
    for (int b = 0; b < 2; ++b)
    {
        const auto* bus = getBus (true, b);
        const int channels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        if (channels > 0 && firstChannel < buffer.getNumChannels())
        {
            const int right = (channels > 1 && firstChannel + 1 < buffer.getNumChannels()) ? firstChannel + 1 : firstChannel;
            block.buses[(size_t) b] = { buffer.getReadPointer (firstChannel, start), buffer.getReadPointer (right, start) };
        }
        firstChannel += channels;
    }

    block.sampleRate = currentSampleRate;
    block.tempo = tempoStep.getFollower().getTempo();
    block.beatPositions = tempoStep.getFollower().beatPositionsFrom (start, count);
    block.followsHost = tempoStep.getFollower().getTimeline().followsHost;
    block.hostSamplePosition = tempoStep.getFollower().hostSamplePositionAt (start);
    block.modWheel = voiceBank.noteHandler.controllers.modWheel;
    block.events = subBlockEvents;
    block.routerRequested = globalRouterRequested;
    return block;
}

void OrvoProcessor::feedEffects (int start, int count)
{
    fxContext.sampleRate = currentSampleRate;
    fxContext.tempo = tempoStep.getFollower().getTempo();
    fxContext.beatPositions = tempoStep.getFollower().beatPositionsFrom (start, count);
    fxContext.flags = tempoStep.getFollower().getTimeline().followsHost ? qv::fx::Context::transportRunning : 0;
    fxContext.hostSamplePosition = tempoStep.getFollower().hostSamplePositionAt (start);

    // The held notes at their current pitch; unison copies and notes closer
    // than 0.025 octave count once.
    const int newest = voiceBank.allocator.newestVoice();
    fxContext.newestNote = newest >= 0 ? (float) voiceBank.allocator.voice ((size_t) newest).getCurrentPitch() : 0.0f;
    fxContext.heldNoteCount = 0;
    for (size_t i = 0; i < (size_t) voiceBank.allocator.numVoices() && fxContext.heldNoteCount < (int) fxContext.heldNotes.size(); ++i)
    {
        const auto& voice = voiceBank.allocator.voice (i);
        const auto& record = voiceBank.allocator.record (i);
        if (! voice.isActive() || voice.isStolen() || ! (record.held || record.sustained))
            continue;
        const auto f = (float) voice.getCurrentPitch();
        bool distinct = true;
        for (int c = 0; c < fxContext.heldNoteCount && distinct; ++c)
            distinct = std::abs (std::log2 (f / fxContext.heldNotes[(size_t) c])) >= 0.025f;
        if (distinct)
            fxContext.heldNotes[(size_t) fxContext.heldNoteCount++] = f;
    }

    if (! fxPrimed)
    {
        fxChain.prime (fxParameters);
        fxPrimed = true;
    }
    fxChain.feed (fxParameters, count, globalSources.getEffectModulation(), fxContext);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvoProcessor();
}

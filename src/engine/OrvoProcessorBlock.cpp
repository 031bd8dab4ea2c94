// The audio block loop: the order of everything that happens in one block,
// the cut into sub-blocks, voices rendered up to each MIDI event, and the
// output stage (DC blocker, soft clip in LIVE or look-ahead limiter, copy to
// the outputs) with the values published for the editor.

#include "engine/OrvoProcessor.h"

namespace
{
float valueOr (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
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

void OrvoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    runRequestedPreparation();

    if (liveSwitch.beginBlock (valueOr (engineParameters.live, 1.0f) > 0.5f))
    {
        takeLiveMode();
        triggerAsyncUpdate();
    }

    const int numSamples = buffer.getNumSamples();

    // With no samples there is no position to place the on-screen keyboard's
    // events at; they wait in its queue for the next block.
    if (numSamples > 0)
        keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    runTempoStep (midi, numSamples);
    refreshRoutes();
    inputPeak.store (0.0f, std::memory_order_relaxed);
    silenceNonFiniteInput (buffer);

    for (int start = 0; start < numSamples;)
    {
        followTimelineJumpAt (start);
        const int end = timelineJumpBefore (start, start + std::min (numSamples - start, preparedBlockLength));
        renderSubBlock (buffer, midi, start, end - start);
        start = end;
    }

    if (numSamples == 0)
    {
        // A block without samples still carries its messages: a note-off
        // dropped here would leave a note hanging.
        noteHandler.applySettings (readVoiceSettings());
        timelineSeeding.hostRunning = false; // no timeline is followed without samples
        for (const auto event : midi)
            if (noteHandler.handle (event.data, event.numBytes, 0))
                markActiveVoicesDirty();
    }

    const int outputChannels = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    for (int channel = std::max (0, outputChannels); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
    midi.clear();

    liveSwitch.applyFade (buffer.getArrayOfWritePointers(), std::max (0, outputChannels), numSamples);
    publishBlockValues (buffer, numSamples);
}

void OrvoProcessor::silenceNonFiniteInput (juce::AudioBuffer<float>& buffer) noexcept
{
    // A NaN or infinity from the input would reach the exciters and the
    // followers, hold voices on through a NaN peak and poison filter state;
    // it is taken as silence. The input channels are free to change: the
    // output overwrites them.
    const int inputChannels = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int channel = 0; channel < inputChannels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

qv::NoteHandler::Settings OrvoProcessor::readVoiceSettings() const noexcept
{
    qv::NoteHandler::Settings settings;
    settings.voiceMode = juce::jlimit (0, 2, (int) valueOr (engineParameters.voiceMode, 0.0f));
    settings.newVoice = valueOr (engineParameters.restrike, 0.0f) >= 1.0f;
    settings.unison = juce::jlimit (0, 7, (int) valueOr (engineParameters.unison, 0.0f)) + 1;
    settings.glideSeconds = std::max (0.0f, valueOr (engineParameters.glide, 0.0f));
    settings.mpe = valueOr (engineParameters.mpe, 0.0f) > 0.5f;
    return settings;
}

void OrvoProcessor::renderSubBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                    int start, int length)
{
    noteHandler.applySettings (readVoiceSettings());

    // Bursts started while the host plays are seeded from the timeline, so
    // that every bounce of a song plucks the same strings the same way.
    timelineSeeding.hostRunning = blockTimeline.followsHost;
    timelineSeeding.position = hostSamplePositionAt (start);

    // Events outside the block (a host's mistake) are handled at its edges.
    const int lastSample = buffer.getNumSamples() - 1;
    subBlockMidi.clear();
    for (const auto event : midi)
    {
        const int time = juce::jlimit (0, lastSample, event.samplePosition);
        if (time >= start && time < start + length)
            subBlockMidi.addEvent (event.data, event.numBytes, time - start);
    }

    renderGlobals (buffer, start, length);

    if (! voiceBusZeroed)
        voiceBus.clear();
    voiceBusZeroed = true;

    int previous = 0;
    for (const auto event : subBlockMidi)
    {
        const int position = juce::jlimit (0, length, event.samplePosition);
        if (position > previous)
            renderVoiceSpan (previous, position);
        eventPosition = position;
        if (noteHandler.handle (event.data, event.numBytes, position))
            markActiveVoicesDirty();
        previous = position;
    }
    if (length > previous)
        renderVoiceSpan (previous, length);
    eventPosition = 0;

    runFreeEnvelopes (length);
    // The effects chain processes the voice bus in place here; until the
    // effects exist it passes the bus through.

    runOutputStage (buffer, start, length);
    voiceBusZeroed = false;
}

void OrvoProcessor::renderVoiceSpan (int from, int to)
{
    auto& list = voiceAllocator.renderList;
    list.clear();
    for (auto& voice : voices)
        if (voice->isActive())
            list.push_back (voice.get());
    if (! list.empty())
        StringVoice::renderVoices (list, voiceBus, from, to - from);
    voiceAllocator.trackNotes (from, to - from);
}

void OrvoProcessor::markActiveVoicesDirty() noexcept
{
    for (auto& voice : voices)
        if (voice->isActive())
            voice->markDirty();
}

void OrvoProcessor::runFreeEnvelopes (int count)
{
    // A runner whose envelope is not a free Trapezoid is marked not running.
    for (size_t e = 0; e < freeRunners.size(); ++e)
        freeRunners[e].advance (envelopeParameters[e], voiceTempo, count);
}

void OrvoProcessor::refreshRoutes()
{
    routes.rebuild (pins);
}

void OrvoProcessor::runOutputStage (juce::AudioBuffer<float>& buffer, int start, int count)
{
    float* left = voiceBus.getWritePointer (0);
    float* right = voiceBus.getWritePointer (1);
    dcBlockers[0].process (left, count);
    dcBlockers[1].process (right, count);

    const bool limiting = valueOr (engineParameters.limiter, 1.0f) > 0.5f;
    if (liveSwitch.isLive())
    {
        if (limiting)
        {
            softClip.process (left, count);
            softClip.process (right, count);
        }
    }
    else
    {
        limiter.process (left, right, count, limiting);
    }

    const int outputChannels = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    if (outputChannels == 1)
    {
        buffer.copyFrom (0, start, left, count, 0.5f);
        buffer.addFrom (0, start, right, count, 0.5f);
    }
    else if (outputChannels >= 2)
    {
        buffer.copyFrom (0, start, left, count);
        buffer.copyFrom (1, start, right, count);
    }
}

void OrvoProcessor::publishBlockValues (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    lowerTo (limiterGain, std::min (limiter.takeSmallestGain(), softClip.takeSmallestRatio()));

    const int outputChannels = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    const auto peakOf = [&] (int channel)
    {
        return (outputChannels > 0 && numSamples > 0) ? buffer.getMagnitude (channel, 0, numSamples) : 0.0f;
    };
    outputPeak[0].store (peakOf (0), std::memory_order_relaxed);
    outputPeak[1].store (peakOf (outputChannels >= 2 ? 1 : 0), std::memory_order_relaxed);

    int sounding = 0;
    for (const auto& voice : voices)
        sounding += (voice->isActive() && ! voice->isStolen()) ? 1 : 0;
    activeVoiceCount.store (sounding, std::memory_order_relaxed);

    const int newest = voiceAllocator.newestVoice();
    if (newest < 0)
    {
        telemetry.sounding.store (false, std::memory_order_relaxed);
    }
    else
    {
        const auto& voice = voiceAllocator.voice ((size_t) newest);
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
}

void OrvoProcessor::publishScope (int newest) noexcept
{
    if (newest < 0)
    {
        scopeBuffer.publish (nullptr, 0);
        return;
    }

    // One period at the pitch the newest voice plays now (glide, bend,
    // vibrato and modulation included), ending at the string's newest sample.
    const auto& voice = voiceAllocator.voice ((size_t) newest);
    const auto& string = voice.getString();
    const double period = currentSampleRate / voice.getCurrentPitch();
    const int periodSamples = std::isfinite (period) ? (int) std::lround (std::clamp (period, 0.0, 1.0e9)) : 0;
    scopeBuffer.publishPeriod (string.getLine(), string.getLineMask(), string.getWriteIndex(), periodSamples);
}

void OrvoProcessor::takeLiveMode()
{
    // The effects chain takes the same switch for its own look-ahead stages.
    limiter.reset();
}

int OrvoProcessor::currentLatencySamples() const noexcept
{
    return liveSwitch.isLive() ? 0 : fxChain.getLatencySamples() + limiter.getLatencySamples();
}

#include "engine/voice/StringVoice.h"

#include "dsp/Primitives.h"
#include "engine/voice/VoicePressure.h"
#include "matrix/EnvelopeColumns.h"

/*  A render call of the voices: each voice's string sample by sample into
    its work arrays, the filters four voices at a time, then the mix into
    the bus.

    A call decides once, before its loop, which of its parts can move: the
    matrix (or only its control-tick evaluations matter), the pitch (per
    sample, the vibrato's track worked out ahead, or held), whether the
    sources between ticks need more than the noise turned, and whether the
    voice fades out. Each combination is its own instantiation of the loop,
    so the loop tests none of them per sample. */

namespace
{
using qv::dsp::controlTick;
using qv::voice::noControllers;
using qv::voice::pressureAndSlide;
} // namespace

void StringVoice::updateSources (bool tick) noexcept
{
    if (tick)
        advanceSources();
    writeSources (tick);
}

inline void StringVoice::advanceSources() noexcept
{
    if (velocityGlidePosition < velocityGlideLength)
    {
        ++velocityGlidePosition;
        velocityCurrent = velocityGlidePosition >= velocityGlideLength
                            ? velocityTarget
                            : velocityStart + (velocityTarget - velocityStart) * (float) velocityGlidePosition / (float) velocityGlideLength;
    }

    const auto& midi = context.controllers != nullptr ? *context.controllers : noControllers;
    const float controllerStep = 1.0f - controllerCoefficient;
    if (! controllersSettled)
    {
        const bool member = midi.mpeActive && channel >= 2 && channel <= 16;
        const auto& memberChannel = midi.channels[(size_t) std::clamp (channel, 0, 16)];
        const float bendStep = 1.0f - bendCoefficient;
        smoothedGlobalBend += (midi.globalBend - smoothedGlobalBend) * bendStep;
        if (member)
            smoothedChannelBend += (memberChannel.bend - smoothedChannelBend) * bendStep;
        else
            smoothedChannelBend *= bendCoefficient;

        const auto target = pressureAndSlide (midi, member, memberChannel, note);
        smoothedAftertouch += (target.aftertouch - smoothedAftertouch) * controllerStep;
        smoothedSlide += (target.slide - smoothedSlide) * controllerStep;
        pitchBend = (double) smoothedGlobalBend * settings.bendSemitones + (double) smoothedChannelBend * settings.mpeBendSemitones;
    }

    if (! settings.vibratoOn)
    {
        vibrato.stop();
    }
    else if (! vibratoTurnedAhead) // else the call's pitch track holds the vibrato
    {
        smoothedWheel += (midi.modWheel - smoothedWheel) * controllerStep;
        vibrato.turn (vibratoShape());
    }

    noiseState = qv::dsp::xorshift (noiseState);

    if (envelopesDeferred)
        ++envelopeBacklog;
    else
        for (auto& e : envelopes)
            e.next();
}

void StringVoice::writeSources (bool tick) noexcept
{
    // Unread sources keep stale values: no route looks at them.
    sources[velocitySource] = velocityCurrent;
    if (settings.stringSourceRead)
        sources[stringSource] = stringPeak > 0.0f
                                  ? std::clamp ((std::max (20.0f * std::log10 (stringPeak), -60.0f) + 60.0f) / 60.0f, 0.0f, 1.0f)
                                  : 0.0f;
    sources[exciterSource] = exciterValue;
    sources[noiseSource] = tick ? qv::dsp::bipolarNoise (noiseState) : 0.0f;

    namespace columns = qv::matrix::familycolumns;
    for (int i = 0; i < 4; ++i)
        sources[(size_t) (env1Source + i)] = matrix (firstEnvelopeStageDest + columns::columnsPerEnvelope * i + columns::levelColumn)
                                             * settings.envelopeLevel[(size_t) i] * envelopes[(size_t) i].getLevel();

    if (settings.globalSourcesRead)
    {
        const int g = sampleOffset;
        sources[extSource] = global (globalchannel::externalInput, g);
        for (int i = 0; i < 3; ++i)
            sources[(size_t) (follower1Source + i)] = global (globalchannel::firstFollower + i, g);
        sources[joystickXSource] = global (globalchannel::joystickX, g);
        sources[joystickYSource] = global (globalchannel::joystickY, g);
        sources[wheelSource] = global (globalchannel::modWheel, g);
        for (int i = 0; i < 4; ++i)
            sources[(size_t) (macro1Source + i)] = global (globalchannel::firstMacro + i, g);
    }
    sources[aftertouchSource] = smoothedAftertouch;
    sources[slideSource] = smoothedSlide;
}


void StringVoice::storeFilterControls (int j) noexcept
{
    const auto& f = settings.filter;
    auto& c = filterControls;
    const auto s = (size_t) j;
    for (int n = 0; n < 2; ++n)
    {
        const float m = matrix (n == 0 ? filter1CutoffDest : filter2CutoffDest);
        if (m != cutoffCache.modulation[n])
        {
            cutoffCache.modulation[n] = m;
            cutoffCache.factor[n] = std::exp2 (5.0f * m);
        }
    }
    c.cutoff1[s] = f.cutoff1 * cutoffCache.factor[0];
    c.cutoff2[s] = f.cutoff2 * cutoffCache.factor[1];
    c.resonance1[s] = f.resonance1 + matrix (filter1ResonanceDest);
    c.resonance2[s] = f.resonance2 + matrix (filter2ResonanceDest);
    c.drive1[s] = std::clamp (f.drive1 + f.characterDrive + matrix (filter1DriveDest), 0.0f, 1.5f);
    c.drive2[s] = std::clamp (f.drive2 + f.characterDrive + matrix (filter2DriveDest), 0.0f, 1.5f);
    c.morph1[s] = f.morph1 + matrix (filter1MorphDest);
    c.morph2[s] = f.morph2 + matrix (filter2MorphDest);
    c.balance[s] = f.balance + matrix (filterBalanceDest);
    c.era[s] = std::clamp (f.era + matrix (filterEraDest), 0.0f, 1.0f);
}

void StringVoice::trackVibratoAhead (int numSamples) noexcept
{
    const auto pitchOf = [this] (double semitones, double& hertz, double& samples)
    {
        hertz = hertzFor (semitones);
        samples = pitchCache.period;
    };
    vibrato.trackAhead (vibratoShape(), pitchBeforeVibrato(), numSamples, designAhead, pitchOf, hertzTrack.data(),
                        periodTrack.data());
    vibratoTurnedAhead = true;
}

inline void StringVoice::designAtTick (int j, bool vibratoAhead) noexcept
{
    // The pitch at sample j of the call, for a design there.
    // The design at sample j: for the vibrato's track, or aimed at a
    // moving pitch (at a held one the ramp is a tick, and aims at it).
    const auto designAt = [&] (int sample)
    {
        if (vibratoAhead)
        {
            designLoop (hertzTrack[(size_t) sample], false);
            return;
        }
        const auto aim = aimPitch();
        designLoop (aim.hertz, false, aim.ramp, aim.middleHertz);
        aimCountdown = aim.moving && aim.ramp < controlTick ? aim.ramp : 0;
    };
    if (--controlCountdown <= 0)
    {
        controlCountdown = controlTick;
        dirty = false;
        if (vibratoAhead && onlyPitchMoves())
        {
            // Vibrato alone: the loop is designed every other tick, for
            // the pitch at the ramp's last sample (it steps from this
            // one), so the ramp meets the pitch there instead of trailing
            // it by a tick. The tick between lets the ramp run on.
            if (designsSkipped < designAhead / controlTick - 1)
                ++designsSkipped;
            else
            {
                designLoop (hertzTrack[(size_t) (j + designAhead - 1)], false, designAhead);
                designsSkipped = 0;
            }
        }
        else
        {
            designAt (j);
            designsSkipped = designAhead;
        }
        samplesSinceDesign = 0;
        catchUpEnvelopes();
        updateEnvelopeSettings();
    }
    else if (dirty)
    {
        dirty = false;
        double logDecay, bright;
        bool releasingNow;
        computeLoopTargets (logDecay, bright, releasingNow);
        if (logDecay != targetLogDecay || bright != targetBrightness || releasingNow != releasingAtDesign)
        {
            designAt (j);
            samplesSinceDesign = 0;
            designsSkipped = designAhead;
        }
        catchUpEnvelopes();
        updateEnvelopeSettings();
    }
}

inline StringVoice::SampleControls StringVoice::readSampleControls() noexcept
{
    SampleControls c;
    c.blend = std::clamp (settings.blend + matrix (blendDest), 0.0f, 1.0f);
    c.exciterLevel = matrix (exciterLevelDest);
    c.pick = std::clamp (0.5f * matrix (pickPositionDest) + settings.pickPosition, 0.0f, 0.5f);
    c.extToFilters = std::clamp (matrix (extToFiltersDest) + settings.filterExtIn, 0.0f, 1.0f);
    c.levelBase = settings.levelGain * matrix (levelDest) * unisonGain;
    const float position = std::clamp (settings.pan + unisonSpread * settings.unisonWidth + matrix (panDest), -1.0f, 1.0f);
    if (position != panCache.position)
    {
        panCache.position = position;
        panCache.gains = qv::dsp::equalPowerPan (position);
    }
    return c;
}

template <bool SteadyMatrix, StringVoice::PitchPath Pitch, bool PlainAdvance, bool Fading>
int StringVoice::renderLoop (int startSample, int numSamples, const CallSetup& call) noexcept
{
    constexpr bool vibratoAhead = Pitch == PitchPath::vibratoAhead;
    constexpr bool heldPitch = Pitch == PitchPath::held;
    // An unstolen voice at a still matrix keeps its gains for the call.
    constexpr bool steadyGains = SteadyMatrix && ! Fading;
    const auto& routes = *context.routes;

    SampleControls controls;
    double f = 0.0;
    // The high-pass state and the string's peak carry from sample to sample
    // in registers rather than through memory.
    double z1 = hpZ1, z2 = hpZ2;
    float peak = stringPeak;
    // Likewise the noise, and the envelope steps owed since the last catch-up.
    std::uint32_t noise = noiseState;
    int owed = 0;

    int j = 0;
    for (; j < numSamples; ++j)
    {
        sampleOffset = startSample + j;
        // Between control ticks only the per-sample destinations are read.
        const bool designing = controlCountdown <= 1 || dirty;
        const bool evaluating = ! SteadyMatrix || designing || j == 0;
        if (evaluating)
        {
            stringPeak = peak;
            noiseState = noise;
            updateSources (true);
            noise = noiseState;
            router.evaluate (routes, sources.data(), settings.morph,
                             designing ? qv::matrix::Router::Extent::whole : qv::matrix::Router::Extent::leading);
        }
        else if constexpr (PlainAdvance)
        {
            if constexpr (Pitch == PitchPath::perSample)
                if (settings.vibratoOn)
                    vibrato.turn (vibratoShape());
            noise = qv::dsp::xorshift (noise);
            ++owed;
        }
        else
        {
            noiseState = noise;
            advanceSources();
            noise = noiseState;
        }

        if constexpr (vibratoAhead)
            if (j == 0)
                trackVibratoAhead (numSamples);

        ++samplesSinceDesign;
        if (designing)
        {
            envelopeBacklog += owed;
            owed = 0;
            designAtTick (j, vibratoAhead);
        }
        else
        {
            --controlCountdown;
            // A glide or bend fast enough to need designs between ticks.
            if constexpr (Pitch == PitchPath::perSample)
                if (aimCountdown > 0 && --aimCountdown == 0)
                    aimAgain();
        }

        if (evaluating)
            controls = readSampleControls();

        if (glidePosition < glideLength)
            ++glidePosition;
        double periodNow;
        if constexpr (vibratoAhead)
        {
            f = hertzTrack[(size_t) j];
            periodNow = periodTrack[(size_t) j];
        }
        else
        {
            if (j == 0 || ! heldPitch)
                f = getCurrentPitch();
            periodNow = pitchCache.period;
        }
        period[(size_t) j] = (float) periodNow;
        // Stored at the sub-block's sample, where the note tracking reads it.
        if (call.storeFrequencies && startSample + j < maxBlock)
            frequency[(size_t) (startSample + j)] = (float) f;

        // The burst: windowed, coloured noise.
        float window;
        const float pluck = burst.next (window);
        exciterValue = window;

        // The external input, gated by the burst or flowing while held.
        const float external = call.externalInput != nullptr ? call.externalInput[std::clamp (sampleOffset, 0, call.lastGlobal)] : 0.0f;
        const float blend = controls.blend;
        lastBlend = blend;
        float externalPart = 0.0f;
        if (blend > 0.0f)
        {
            if (settings.continuousInput)
            {
                inputGate = releasing ? std::max (inputGate - inputGateStep, 0.0f) : std::min (inputGate + inputGateStep, 1.0f);
                externalPart = external * inputGate * (float) call.perPeriodLoss;
            }
            else
            {
                externalPart = external * window;
            }
        }

        const float excitation = controls.exciterLevel * ((1.0f - blend) * pluck + blend * externalPart) * settings.exciterLevel;
        const float e = pickComb.process (excitation, period[(size_t) j], controls.pick);

        const double x = e;
        const double highPassed = highPass.b0 * x + z1;
        z1 = highPass.b1 * x - highPass.a1 * highPassed + z2;
        z2 = highPass.b2 * x - highPass.a2 * highPassed;

        const float o = string.process (highPassed, f, periodNow);
        peak = std::max (std::abs (o), peak * peakDecay);
        silent[(size_t) j] = ! burst.isSounding() && peak < 1e-6f;

        filterIO[(size_t) j] = o + controls.extToFilters * external;
        if (call.controlsPerSample)
        {
            storeFilterControls (j);
            uniformControls = 0;
        }

        if constexpr (Fading)
        {
            fadeGain = (float) (fadeLength - 1 - fadePosition) / (float) fadeLength;
            ++fadePosition;
            if (endAtFade && fadePosition >= fadeLength)
            {
                for (int k = j; k < numSamples; ++k)
                    filterIO[(size_t) k] = leftGain[(size_t) k] = rightGain[(size_t) k] = 0.0f;
                endedThisCall = true;
                break;
            }
        }

        if constexpr (! steadyGains)
        {
            const float amplitude = controls.levelBase * fadeGain * (float) M_SQRT2;
            leftGain[(size_t) j] = amplitude * panCache.gains.left;
            rightGain[(size_t) j] = amplitude * panCache.gains.right;
        }
    }

    if (steadyGains && j > 0)
    {
        const float amplitude = controls.levelBase * fadeGain * (float) M_SQRT2;
        std::fill (leftGain.begin(), leftGain.begin() + j, amplitude * panCache.gains.left);
        std::fill (rightGain.begin(), rightGain.begin() + j, amplitude * panCache.gains.right);
    }

    hpZ1 = z1;
    hpZ2 = z2;
    stringPeak = peak;
    noiseState = noise;
    envelopeBacklog += owed;
    return j;
}

int StringVoice::renderString (int startSample, int numSamples) noexcept
{
    const auto& routes = *context.routes;
    CallSetup call;
    call.storeFrequencies = context.frequenciesNeeded != nullptr && *context.frequenciesNeeded;
    call.perPeriodLoss = 1.0 - string.getPerPeriodDecay();
    call.controlsPerSample = settings.filtersOn && settings.filterControlsRouted;
    // The external input, read where a sample of the sub-block has one.
    call.externalInput = globalCount > 0 ? globalChannels[(size_t) globalchannel::externalInput] : nullptr;
    call.lastGlobal = globalCount - 1;
    const bool controlsPerCall = settings.filtersOn && ! settings.filterControlsRouted;
    endedThisCall = false;

    settleControllers();
    envelopesDeferred = true;
    for (int i = 0; i < 4; ++i)
        envelopesDeferred = envelopesDeferred && ! routes.readsSource (env1Source + i);
    // When every source the routes read holds still for the call, the
    // call's first evaluation leaves every destination the voice reads per
    // sample where any later one would: the sources are then only worked
    // out for the control ticks' evaluations, and the per-sample
    // destinations are read once.
    const bool steadyMatrix = ! router.isTrackingRange() && routesReadOnlySteadySources();

    // With the matrix and the controllers still and no glide, only the
    // vibrato moves the pitch; without it the pitch is the same at every
    // sample of the call.
    const bool pitchHeldButVibrato = steadyMatrix && controllersSettled && glidePosition >= glideLength;
    const bool steadyPitch = pitchHeldButVibrato && ! settings.vibratoOn;
    // The track runs the vibrato as a smooth curve: not across the corner
    // where its fade-in ends.
    const auto shape = vibratoShape();
    const bool fadeCornerNear = vibrato.fadeEndsWithin (shape, numSamples + designAhead + 16);
    const bool vibratoAhead = pitchHeldButVibrato && settings.vibratoOn && wheelSettled && ! stolen && ! fadeCornerNear;

    // Nothing to smooth or glide: a sample between evaluations only turns
    // the noise (and the vibrato) on and owes the envelopes a step.
    const bool plainAdvance = envelopesDeferred && controllersSettled && (! settings.vibratoOn || wheelSettled)
                           && velocityGlidePosition >= velocityGlideLength;

    // A bend thrown since the last call moves the pitch from its first
    // sample: the loop aims at it there rather than at the next tick.
    {
        const auto& midi = context.controllers != nullptr ? *context.controllers : noControllers;
        const float own = midi.channels[(size_t) std::clamp (channel, 0, 16)].bend;
        if (! controllersSettled && (midi.globalBend != aimedGlobalBend || own != aimedOwnBend))
            aimCountdown = 1;
        aimedGlobalBend = midi.globalBend;
        aimedOwnBend = own;
    }

    // Each choice made here, once: the loop's instantiation for it.
    int j = 0;
    using P = PitchPath;
    if (! steadyMatrix)
        j = stolen ? renderLoop<false, P::perSample, false, true> (startSample, numSamples, call)
                   : renderLoop<false, P::perSample, false, false> (startSample, numSamples, call);
    else if (vibratoAhead) // never for a stolen voice
        j = plainAdvance ? renderLoop<true, P::vibratoAhead, true, false> (startSample, numSamples, call)
                         : renderLoop<true, P::vibratoAhead, false, false> (startSample, numSamples, call);
    else if (steadyPitch)
    {
        if (stolen)
            j = plainAdvance ? renderLoop<true, P::held, true, true> (startSample, numSamples, call)
                             : renderLoop<true, P::held, false, true> (startSample, numSamples, call);
        else
            j = plainAdvance ? renderLoop<true, P::held, true, false> (startSample, numSamples, call)
                             : renderLoop<true, P::held, false, false> (startSample, numSamples, call);
    }
    else if (stolen)
        j = plainAdvance ? renderLoop<true, P::perSample, true, true> (startSample, numSamples, call)
                         : renderLoop<true, P::perSample, false, true> (startSample, numSamples, call);
    else
        j = plainAdvance ? renderLoop<true, P::perSample, true, false> (startSample, numSamples, call)
                         : renderLoop<true, P::perSample, false, false> (startSample, numSamples, call);

    vibratoTurnedAhead = false;
    catchUpEnvelopes();
    envelopesDeferred = false;
    controllersSettled = false;

    if (controlsPerCall)
        fillFilterControls (std::min (j + 1, numSamples));
    // Every destination current again for whoever reads the router after the call.
    router.evaluate (routes, sources.data(), settings.morph);
    return j;
}

void StringVoice::mixInto (float* left, float* right, int startSample) noexcept
{
    // The peak lives in a local while the loop runs: the bus writes could
    // otherwise alias it and force a reload every sample.
    const bool canEnd = mayEnd();
    const bool split = globalCount > 0;
    const float* const even = split ? globalChannels[(size_t) globalchannel::evenHarmonicGain] : nullptr;
    const float* const odd = split ? globalChannels[(size_t) globalchannel::oddHarmonicGain] : nullptr;

    // Harmonic gains of exactly 1 throughout leave every sample as it is:
    // the peak (and where the voice ends) first, then the ring and the bus
    // in plain runs.
    bool unsplit = ! split;
    if (split && startSample >= 0 && startSample + renderedThisCall <= globalCount)
    {
        int moved = 0;
        for (int j = startSample; j < startSample + renderedThisCall; ++j)
            moved |= (int) (even[j] != 1.0f) | (int) (odd[j] != 1.0f);
        unsplit = moved == 0;
    }
    if (unsplit)
    {
        const float* const io = filterIO.data();
        float peak = outputPeak;
        int mixed = renderedThisCall;
        for (int j = 0; j < renderedThisCall; ++j)
        {
            harmonics.push (io[j]);
            peak = std::max (std::abs (io[j]), peak * peakDecay);
            if (canEnd && silent[(size_t) j] && peak < 1e-6f)
            {
                endedThisCall = true;
                mixed = j + 1;
                break;
            }
        }
        outputPeak = peak;
        const float* const leftGains = leftGain.data();
        const float* const rightGains = rightGain.data();
        for (int j = 0; j < mixed; ++j)
        {
            left[j] += io[j] * leftGains[j];
            right[j] += io[j] * rightGains[j];
        }
        return;
    }

    float peak = outputPeak;
    for (int j = 0; j < renderedThisCall; ++j)
    {
        float y = filterIO[(size_t) j];
        if (split)
        {
            const auto g = (size_t) std::clamp (startSample + j, 0, globalCount - 1);
            y = harmonics.process (y, even[g], odd[g], period[(size_t) j]);
        }
        else
        {
            harmonics.push (y);
        }
        peak = std::max (std::abs (y), peak * peakDecay);
        left[j] += y * leftGain[(size_t) j];
        right[j] += y * rightGain[(size_t) j];
        if (canEnd && silent[(size_t) j] && peak < 1e-6f)
        {
            endedThisCall = true;
            break;
        }
    }
    outputPeak = peak;
}

void StringVoice::renderVoices (const std::vector<StringVoice*>& voices, juce::AudioBuffer<float>& buffer,
                                int startSample, int numSamples)
{
    if (voices.empty() || numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    // Sub-blocks never exceed the prepared length; a longer call is split.
    const int limit = voices.front()->maxBlock;
    if (numSamples > limit)
    {
        for (int done = 0; done < numSamples; done += limit)
            renderVoices (voices, buffer, startSample + done, std::min (limit, numSamples - done));
        return;
    }

    for (auto* v : voices)
    {
        v->takeFilterSettings();
        v->bindGlobals();
        v->renderedThisCall = v->renderString (startSample, numSamples);
    }

    // The filter settings are shared by every voice.
    constexpr size_t filterBatch = qv::filters::Bank::voicesSideBySide;
    for (size_t first = 0; first < voices.size() && voices.front()->settings.filtersOn; first += filterBatch)
    {
        const int count = (int) std::min (filterBatch, voices.size() - first);
        qv::filters::Bank* banks[filterBatch] {};
        float* io[filterBatch] {};
        const qv::filters::Controls* controls[filterBatch] {};
        for (int k = 0; k < count; ++k)
        {
            auto* v = voices[first + (size_t) k];
            banks[k] = &v->filterBank;
            io[k] = v->filterIO.data();
            controls[k] = &v->filterControls;
        }
        qv::filters::Bank::processVoices (banks, controls, io, count, numSamples);
    }

    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getWritePointer (std::min (buffer.getNumChannels(), 2) - 1, startSample);
    for (auto* v : voices)
        v->mixInto (left, right, startSample);

    for (auto* v : voices)
    {
        v->samplesSinceStart += numSamples;
        if (v->samplesSinceRelease >= 0)
            v->samplesSinceRelease += numSamples;
        if (v->endedThisCall)
        {
            v->active = false;
            v->stolen = false;
        }
    }
}

#include "engine/voice/StringVoice.h"
#include "params/BendRanges.h"

#include "engine/dsp/Primitives.h"

#include <cstring>

namespace
{
// The matrix stretches times by 2^(4 x its sum), so a length can pass what an
// int holds; it is bounded as a double first (2^30 samples is hours at any
// rate) so the conversion is always defined and the time stays long.
int sampleCount (double samples) noexcept
{
    constexpr double longest = 1073741824.0;
    return std::isnan (samples) ? 0 : (int) std::clamp (samples, 0.0, longest);
}

using qv::dsp::twoPi;
using qv::dsp::controlTick;

const MidiControllerState noControllers {};

/** The factor 2^(4m) by which a matrix value m scales a time; exactly 1 for
    an unmodulated time, without the exponential. */
double timeScale (float m) noexcept { return m == 0.0f ? 1.0 : std::exp2 (4.0 * m); }

/** The aftertouch and slide a voice moves towards: under MPE the channel's
    own values add to the master channel's, otherwise the channel pressure or
    the note's polyphonic pressure, whichever is higher. */
struct PressureAndSlide
{
    float aftertouch = 0.0f;
    float slide = 0.0f;
};

PressureAndSlide pressureAndSlide (const MidiControllerState& midi, bool member, const MidiControllerState::Channel& own, int note) noexcept
{
    if (midi.mpeActive)
        return { std::min (midi.channelPressure + (member ? own.pressure : 0.0f), 1.0f),
                 std::min (midi.slide + (member ? own.slide : 0.0f), 1.0f) };
    return { std::max (midi.channelPressure, midi.keyPressure[(size_t) std::clamp (note, 0, 127)]), midi.slide };
}

/** A unison spread as the seed offset the burst uses: negative spreads wrap
    modulo 2^32 as the seeding arithmetic is unsigned. */
std::uint32_t spreadOffset (float spread) noexcept
{
    return (std::uint32_t) (std::int32_t) std::trunc (spread * 1000.0f);
}
} // namespace

std::uint32_t StringVoice::mix (std::uint32_t a, std::uint32_t b) noexcept
{
    std::uint32_t h = (a * 0x9E3779B1u) ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    if (h == 0)
        return 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

qv::matrix::RouteList::DestinationSet StringVoice::perSampleDestinations() noexcept
{
    qv::matrix::RouteList::DestinationSet set;
    for (const int d : { pitchDest, pickPositionDest, exciterLevelDest, blendDest, unisonDetuneDest, levelDest, panDest })
        set.set ((size_t) d);
    for (int d = filter1CutoffDest; d <= extToFiltersDest; ++d)
        set.set ((size_t) d);
    for (int i = 0; i < 4; ++i)
        set.set ((size_t) (firstEnvelopeStageDest + 8 * i + 7)); // each envelope's level
    return set;
}

StringVoice::StringVoice (const VoiceContext& c) : context (c), settings (*c.settings)
{
    for (auto& e : envelopes)
        e.settings.mode = 2;
}

void StringVoice::prepare (double fs, int newMaxBlock)
{
    sampleRate = fs;
    maxBlock = std::max (1, newMaxBlock);
    const auto n = (size_t) maxBlock;

    string.prepare (fs);
    filterBank.prepare (fs);
    filterControls.prepare (maxBlock);
    uniformControls = 0;
    filterIO.assign (n, 0.0f);
    leftGain.assign (n, 0.0f);
    rightGain.assign (n, 0.0f);
    period.assign (n, 0.0f);
    frequency.assign (n, 0.0f);
    // The frequencies run a design span past the call: a design looks ahead.
    hertzTrack.assign (n + (size_t) designAhead + 16, 0.0);
    periodTrack.assign (n + 16, 0.0);
    silent.assign (n, 0);

    harmonics.prepare (fs);
    pickComb.prepare (fs);

    for (auto& e : envelopes)
        e.prepare (fs);
    if (context.layout != nullptr)
        router.prepare (*context.layout);
    matrixValues = router.getValues();

    velocityGlideLength = std::max (1, (int) std::lround (fs / 100.0));
    velocityGlidePosition = velocityGlideLength;
    defaultFadeLength = std::max (1, (int) std::lround (fs / 250.0));
    fadeLength = defaultFadeLength;
    inputGateStep = (float) (1.0 / (0.02 * fs));
    peakDecay = (float) qv::dsp::onePolePole (0.05, fs);
    bendCoefficient = (float) qv::dsp::onePolePole (0.01, fs);
    controllerCoefficient = (float) qv::dsp::onePolePole (0.02, fs);
    tickCoefficient = qv::dsp::onePoleStep (0.005, fs, controlTick);

    pitchCache.semitones = pitchCache.anchor = unset;
    sampleDuration = 1.0 / fs;
    vibratoRateSeen = -1.0f;
    vibratoResync = 0;
    active = false;
    stolen = false;
}

//==============================================================================
void StringVoice::bindGlobals() noexcept
{
    const auto* buffer = context.globalSources;
    globalCount = buffer != nullptr && buffer->getNumChannels() >= globalchannel::count ? context.globalSampleCount : 0;
    for (int c = 0; c < globalchannel::count; ++c)
        globalChannels[(size_t) c] = globalCount > 0 ? buffer->getReadPointer (c) : nullptr;
}

//==============================================================================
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
        vibrato = 0.0;
        vibratoResync = 0;
    }
    else if (! vibratoTurnedAhead) // else the call's pitch track holds the vibrato
    {
        smoothedWheel += (midi.modWheel - smoothedWheel) * controllerStep;
        turnVibrato();
    }

    noiseState = qv::dsp::xorshift (noiseState);

    if (envelopesDeferred)
        ++envelopeBacklog;
    else
        for (auto& e : envelopes)
            e.next();
}

void StringVoice::turnVibrato() noexcept
{
    // Faded in: the quotient is at least 1 exactly when the time has reached the fade.
    const double fade = vibratoFadingIn() ? vibratoTime / settings.vibratoFade : 1.0;
    const double depth = settings.vibratoWheel ? (double) smoothedWheel : 1.0;
    if (settings.vibratoRate != vibratoRateSeen)
    {
        vibratoRateSeen = settings.vibratoRate;
        vibratoStep = settings.vibratoRate / sampleRate;
        turnCosine = std::cos (twoPi * vibratoStep);
        turnSine = std::sin (twoPi * vibratoStep);
    }
    // The sine in full once per control tick; in between the pair
    // turns by one sample's angle, within about 1e-15 of the sine.
    if (--vibratoResync <= 0)
    {
        vibratoSine = std::sin (twoPi * vibratoPhase);
        vibratoCosine = std::cos (twoPi * vibratoPhase);
        vibratoResync = controlTick;
    }
    vibrato = fade * (settings.vibratoDepth / 100.0) * depth * vibratoSine;
    vibratoPhase += vibratoStep;
    vibratoPhase -= std::floor (vibratoPhase);
    vibratoTime += sampleDuration;
    const double turned = vibratoSine * turnCosine + vibratoCosine * turnSine;
    vibratoCosine = vibratoCosine * turnCosine - vibratoSine * turnSine;
    vibratoSine = turned;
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

    for (int i = 0; i < 4; ++i)
        sources[(size_t) (env1Source + i)] = matrix (firstEnvelopeStageDest + 8 * i + 7) * settings.envelopeLevel[(size_t) i]
                                             * envelopes[(size_t) i].getLevel();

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

void StringVoice::settleControllers() noexcept
{
    // The targets only move between calls. When one smoothing step would
    // leave every smoothed value exactly where it is, so would every later
    // step of the call: the bend in semitones is then worked out once.
    const auto& midi = context.controllers != nullptr ? *context.controllers : noControllers;
    const bool member = midi.mpeActive && channel >= 2 && channel <= 16;
    const auto& memberChannel = midi.channels[(size_t) std::clamp (channel, 0, 16)];
    const float bendStep = 1.0f - bendCoefficient, controllerStep = 1.0f - controllerCoefficient;
    const auto target = pressureAndSlide (midi, member, memberChannel, note);
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    controllersSettled = same (smoothedGlobalBend + (midi.globalBend - smoothedGlobalBend) * bendStep, smoothedGlobalBend)
                      && same (member ? smoothedChannelBend + (memberChannel.bend - smoothedChannelBend) * bendStep
                                      : smoothedChannelBend * bendCoefficient,
                               smoothedChannelBend)
                      && same (smoothedAftertouch + (target.aftertouch - smoothedAftertouch) * controllerStep, smoothedAftertouch)
                      && same (smoothedSlide + (target.slide - smoothedSlide) * controllerStep, smoothedSlide);
    wheelSettled = same (smoothedWheel + (midi.modWheel - smoothedWheel) * controllerStep, smoothedWheel);
    if (controllersSettled)
        pitchBend = (double) smoothedGlobalBend * settings.bendSemitones + (double) smoothedChannelBend * settings.mpeBendSemitones;
}

bool StringVoice::routesReadOnlySteadySources() const noexcept
{
    // Within a call the note, a finished velocity glide and settled
    // controllers hold still; every other source may move each sample.
    const auto& routes = *context.routes;
    const auto* read = routes.readSources();
    for (int i = 0, n = routes.numReadSources(); i < n; ++i)
    {
        const int s = read[i];
        const bool steady = s == keytrackSource
                         || (s == velocitySource && velocityGlidePosition >= velocityGlideLength)
                         || ((s == aftertouchSource || s == slideSource) && controllersSettled);
        if (! steady)
            return false;
    }
    return true;
}

void StringVoice::catchUpEnvelopes() noexcept
{
    if (envelopeBacklog > 0)
        for (auto& e : envelopes)
            e.advance (envelopeBacklog);
    envelopeBacklog = 0;
}

void StringVoice::updateEnvelopeSettings() noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        const float* stages = matrixValues + firstEnvelopeStageDest + 8 * i;
        bool modulated = false;
        for (int k = 0; k < 7; ++k)
            modulated = modulated || stages[k] != 0.0f;
        // Assigned in place: a temporary of either kind cost a stalled reload.
        auto& target = envelopes[(size_t) i].settings;
        if (modulated)
            target = qv::envelope::withStages (settings.envelopeStart[(size_t) i], stages);
        else
            target = settings.envelopeSettings[(size_t) i];
    }
}

void StringVoice::startEnvelope (int i, int offset) noexcept
{
    auto& env = envelopes[(size_t) i];
    const auto& fresh = settings.envelopeStart[(size_t) i];

    if (context.freeRunners != nullptr && settings.envelopeFollowsFreeRunner[(size_t) i])
    {
        // Every voice follows the free runner's phase; the runners advance once
        // per sub-block from its first sample, so catch up to the offset.
        const auto& runner = context.freeRunners[i];
        env = runner.getEnvelope();
        if (! runner.isRunning())
        {
            env.settings = fresh;
            env.start();
        }
        for (int k = 0; k < offset; ++k)
            env.next();
        return;
    }
    env.settings = fresh;
    env.start();
}

void StringVoice::restartModulatedEnvelopes() noexcept
{
    // The envelopes start before the matrix is read at a note's start, and a
    // delay or attack keeps the length it began with: an envelope whose delay
    // or attack is modulated begins again with the modulated times (a start
    // keeps the level), so those routes reach the note they start.
    for (size_t i = 0; i < envelopes.size(); ++i)
    {
        auto& env = envelopes[i];
        const auto& fresh = settings.envelopeStart[i];
        const bool followsRunner = context.freeRunners != nullptr && settings.envelopeFollowsFreeRunner[i];
        if (! followsRunner && (env.settings.delay != fresh.delay || env.settings.attack != fresh.attack))
            env.start();
    }
}

void StringVoice::computeLoopTargets (double& logDecay, double& bright, bool& releasingNow) const noexcept
{
    double t = settings.decay * timeScale (matrix (decayDest));
    if (releasing)
        t = std::min (t, settings.release * timeScale (matrix (releaseDest)));
    if (! (t == logDecayCache.seconds))
    {
        logDecayCache.seconds = t;
        logDecayCache.logarithm = t < 0.005 ? -5.298317366548036 : std::log (std::min (t, 600.0));
    }
    logDecay = logDecayCache.logarithm;
    bright = std::clamp ((double) settings.brightness + matrix (brightnessDest), 0.0, 1.0);
    releasingNow = releasing;
}

bool StringVoice::onlyPitchMoves() const noexcept
{
    double logDecay, bright;
    bool releasingNow;
    computeLoopTargets (logDecay, bright, releasingNow);
    return logDecay == targetLogDecay && bright == targetBrightness && releasingNow == releasingAtDesign
        && smoothedLogDecay == targetLogDecay && smoothedBrightness == targetBrightness;
}

void StringVoice::designLoop (double pitch, bool immediate, int rampSamples) noexcept
{
    computeLoopTargets (targetLogDecay, targetBrightness, releasingAtDesign);
    int ramp = 0;
    if (immediate)
    {
        smoothedLogDecay = targetLogDecay;
        smoothedBrightness = targetBrightness;
    }
    else
    {
        const int m = samplesSinceDesign;
        const double c = m == controlTick ? tickCoefficient : qv::dsp::onePoleStep (0.005, sampleRate, std::max (m, 1));
        smoothedLogDecay += c * (targetLogDecay - smoothedLogDecay);
        if (std::abs (targetLogDecay - smoothedLogDecay) < 1e-5)
            smoothedLogDecay = targetLogDecay;
        smoothedBrightness += c * (targetBrightness - smoothedBrightness);
        if (std::abs (targetBrightness - smoothedBrightness) < 1e-6)
            smoothedBrightness = targetBrightness;
        ramp = rampSamples;
    }
    if (! (smoothedLogDecay == decayCache.logarithm))
    {
        decayCache.logarithm = smoothedLogDecay;
        decayCache.seconds = std::exp (smoothedLogDecay);
    }
    string.setLoop (pitch, decayCache.seconds, smoothedBrightness, ramp);
}

void StringVoice::reset() noexcept
{
    // start() builds a fresh string for a voice that is not active, so
    // nothing of the old sound can come back.
    active = releasing = stolen = false;
    stringPeak = outputPeak = 0.0f;
    for (auto& e : envelopes)
        e.setIdle();
}

//==============================================================================
void StringVoice::start (const qv::VoiceStart& r)
{
    bindGlobals();
    const bool keep = r.keepString && active && ! stolen;
    const auto& midi = context.controllers != nullptr ? *context.controllers : noControllers;

    if (keep)
    {
        if (r.note != note)
        {
            const double u = sampleRate / getCurrentPitch();
            glideOffset = glideOffset * glideShape() + note - r.note;
            updateSources (false);
            router.evaluate (*context.routes, sources.data(), settings.morph);
            const double timed = std::trunc (sampleRate * r.glide * std::exp2 (4.0 * matrix (glideDest)));
            const double shortest = std::max (std::ceil (2.0 * (u * std::exp2 (glideOffset / 12.0) - u)),
                                              std::trunc (0.004 * sampleRate));
            glideLength = sampleCount (std::max (timed, shortest));
            glideLinear = timed > shortest;
            glidePosition = 0;
        }
    }
    else
    {
        string.reset();
        stringPeak = 0.0f;
        pitchCache.anchor = unset; // a fresh string's pitch is worked out in full
        glideOffset = 0.0;
        glidePosition = glideLength = 0;
        noiseState = mix (context.projectSeed, (std::uint32_t) r.note + 0xABCDu);
        hpZ1 = hpZ2 = 0.0;
        pickComb.reset();
        inputGate = 0.0f;
        filterBank.reset();
        harmonics.reset();
        outputPeak = 0.0f;
        for (auto& e : envelopes)
            e.setIdle();

        // The filters' drift randoms; a negative spread seeds like spread 0.
        const std::uint32_t u = r.spread > 0.0f ? (std::uint32_t) (r.spread * 1000.0f) : 0u;
        const std::uint32_t h1 = mix (context.projectSeed ^ 0x5EEDu, (std::uint32_t) r.note * 7919u + u);
        const std::uint32_t h2 = mix (h1, 0x0F1173E5u);
        filterBank.seedRandoms (h2);
    }

    note = r.note;
    channel = r.channel;
    smoothedGlobalBend = midi.globalBend;
    const bool member = midi.mpeActive && channel >= 2 && channel <= 16;
    const auto& memberChannel = midi.channels[(size_t) std::clamp (channel, 0, 16)];
    smoothedChannelBend = member ? memberChannel.bend : 0.0f;
    const auto target = pressureAndSlide (midi, member, memberChannel, note);
    smoothedAftertouch = target.aftertouch;
    smoothedSlide = target.slide;
    pitchBend = (double) smoothedGlobalBend * settings.bendSemitones + (double) smoothedChannelBend * settings.mpeBendSemitones;

    if (! r.legato)
    {
        vibratoPhase = 0.0;
        vibratoTime = 0.0;
        vibratoResync = 0;
        smoothedWheel = midi.modWheel;
    }
    vibrato = 0.0;

    velocity = r.velocity;
    velocityTarget = r.velocity;
    if (! keep || r.velocity == velocityCurrent)
    {
        velocityCurrent = r.velocity;
        velocityGlidePosition = velocityGlideLength;
    }
    else
    {
        velocityStart = velocityCurrent;
        velocityGlidePosition = 0;
    }

    unisonSpread = r.spread;
    unisonGain = r.gain;
    dirty = false;
    fadeGain = 1.0f;
    active = true;
    releasing = false;
    stolen = false;
    endAtFade = false;
    samplesSinceRelease = -1;

    if (! r.legato)
    {
        samplesSinceStart = 0;
        for (int i = 0; i < 4; ++i)
            startEnvelope (i, r.sampleOffset);
    }

    sampleOffset = r.sampleOffset;
    sources[velocitySource] = velocityCurrent;
    sources[keytrackSource] = (float) (note - 60) / 60.0f;
    updateSources (false);
    router.evaluate (*context.routes, sources.data(), settings.morph);
    updateEnvelopeSettings();
    if (! r.legato)
        restartModulatedEnvelopes();

    designLoop (getCurrentPitch(), ! keep);
    designsSkipped = designAhead;

    // The excitation high-pass follows the note alone, not bend or glide.
    double fc = std::min (0.49 * sampleRate, 440.0 * std::exp2 ((note - 69) / 12.0) / 2.0);
    if (fc < 1.0)
        fc = 1.0;
    const double w = twoPi * fc / sampleRate;
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double norm = 1.0 + alpha;
    hpB0 = hpB2 = (1.0 + std::cos (w)) / 2.0 / norm;
    hpB1 = -(1.0 + std::cos (w)) / norm;
    hpA1 = -2.0 * std::cos (w) / norm;
    hpA2 = (1.0 - alpha) / norm;

    if (! r.legato)
        designExciter (r);

    controlCountdown = controlTick;
    samplesSinceDesign = 0;
}

void StringVoice::designExciter (const qv::VoiceStart& r)
{
    const double fs = sampleRate;
    BurstExciter::Shape shape;
    shape.sampleRate = fs;
    shape.seconds = settings.burstLength * 0.001 * std::exp2 (4.0 * matrix (burstLengthDest));
    shape.periodSamples = fs / getCurrentPitch();

    const std::uint32_t seed = context.projectSeed;
    if (context.timeline != nullptr && context.timeline->hostRunning)
    {
        // Seeded from the timeline, a bounce renders the same bursts every time.
        const auto position = (std::uint64_t) (context.timeline->position + r.sampleOffset);
        shape.seed = mix (mix (mix (seed, (std::uint32_t) position), (std::uint32_t) (position >> 32)),
                          (std::uint32_t) r.note * 131u + spreadOffset (r.spread) + 0x91C0u);
    }
    else
    {
        const int counter = context.noteCounter != nullptr ? (*context.noteCounter)++ : 0;
        shape.seed = mix (seed, (std::uint32_t) counter);
    }

    shape.velocity = r.velocity;
    shape.velocityBrightness = settings.velocityBrightness;
    shape.lengthSamples = std::max (sampleCount (std::round (shape.seconds * fs)), 4);
    shape.colour = std::clamp (settings.burstColour + matrix (burstColourDest), -1.0f, 1.0f);
    burst.start (shape);
}

//==============================================================================
void StringVoice::release() noexcept
{
    if (! active || stolen)
        return;
    releasing = true;
    samplesSinceRelease = 0;
    for (auto& e : envelopes)
        e.noteOff();
}

void StringVoice::steal() noexcept
{
    stolen = true;
    fadeLength = defaultFadeLength;
    fadePosition = 0;
    endAtFade = true;
}

bool StringVoice::mayEnd() const noexcept
{
    if (! active || stolen)
        return false;
    if (settings.continuousInput && lastBlend > 0.0f && ! releasing)
        return false;
    if (settings.filterExtIn > 0.0f && ! releasing)
        return false;
    return true;
}

void StringVoice::takeFilterSettings() noexcept
{
    auto& c = filterControls;
    c.type1 = settings.filterType1;
    c.type2 = settings.filterType2;
    c.parallel = settings.filtersParallel;
    c.age = settings.filterAge;
    c.drift = settings.filterDrift;
    c.steadySamples = 0;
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

void StringVoice::fillFilterControls (int numSamples) noexcept
{
    // Nothing modulates the controls: the first sample's hold for the call.
    if (numSamples < 1)
        return;
    storeFilterControls (0);
    auto& c = filterControls;
    const auto arrays = { &c.cutoff1, &c.cutoff2, &c.resonance1, &c.resonance2, &c.drive1, &c.drive2, &c.morph1, &c.morph2,
                          &c.balance, &c.era };
    // Controls that hold from call to call are already in place.
    bool inPlace = uniformControls >= numSamples && numSamples >= 2;
    for (auto* a : arrays)
        inPlace = inPlace && std::memcmp (a->data(), a->data() + 1, sizeof (float)) == 0;
    if (! inPlace)
    {
        for (auto* a : arrays)
            std::fill (a->begin() + 1, a->begin() + numSamples, (*a)[0]);
        uniformControls = numSamples;
    }
    // The filters may take the held values as steady without looking, unless
    // one is NaN, which their own look would not find equal to itself.
    bool ordered = true;
    for (auto* a : arrays)
        ordered = ordered && (*a)[0] == (*a)[0];
    c.steadySamples = ordered ? numSamples : 0;
}

void StringVoice::trackVibratoAhead (int numSamples) noexcept
{
    // The vibrato is a sine at a held rate and depth, so the pitch is a
    // smooth curve: its frequencies and periods are worked out in full every
    // eighth sample and run between as quadratics by forward differences,
    // within 1e-5 cent of the curve. Worked out in full at every sample,
    // the vibrato and the exponential cost about as much as the string.
    constexpr int spacing = 8;
    const double held = pitchBeforeVibrato();
    const double scale = (settings.vibratoDepth / 100.0) * (settings.vibratoWheel ? (double) smoothedWheel : 1.0);
    const bool fading = vibratoFadingIn();
    if (spacingRateSeen != settings.vibratoRate)
    {
        spacingRateSeen = settings.vibratoRate;
        spacingCosine = std::cos (twoPi * spacing * vibratoStep);
        spacingSine = std::sin (twoPi * spacing * vibratoStep);
    }

    // The first sample's vibrato is turned already: its sine and cosine
    // are the pair turned one sample back.
    double sine = vibratoSine * turnCosine - vibratoCosine * turnSine;
    double cosine = vibratoCosine * turnCosine + vibratoSine * turnSine;
    const double firstTime = vibratoTime - sampleDuration;
    double nodeHertz[3], nodePeriod[3];
    const auto node = [&] (int k, int slot)
    {
        const double fade = fading ? std::min ((firstTime + k * sampleDuration) / settings.vibratoFade, 1.0) : 1.0;
        nodeHertz[slot] = hertzFor (held + (k == 0 ? vibrato : fade * scale * sine));
        nodePeriod[slot] = pitchCache.period;
    };
    const auto turn = [&]
    {
        const double turned = sine * spacingCosine + cosine * spacingSine;
        cosine = cosine * spacingCosine - sine * spacingSine;
        sine = turned;
    };
    node (0, 0);
    for (int start = 0; start < numSamples + designAhead; start += 2 * spacing)
    {
        turn();
        node (start + spacing, 1);
        turn();
        node (start + 2 * spacing, 2);
        const auto run = [&] (const double* v, double* out, int length)
        {
            const double c = (v[2] - 2.0 * v[1] + v[0]) / (2.0 * spacing * spacing);
            const double b = (v[1] - v[0]) / spacing - spacing * c;
            double value = v[0], step = b + c;
            const double curve = 2.0 * c;
            for (int k = start; k < std::min (start + 2 * spacing, length); ++k)
            {
                out[k] = value;
                value += step;
                step += curve;
            }
        };
        run (nodeHertz, hertzTrack.data(), numSamples + designAhead);
        if (start < numSamples)
            run (nodePeriod, periodTrack.data(), numSamples);
        nodeHertz[0] = nodeHertz[2];
        nodePeriod[0] = nodePeriod[2];
    }

    // The vibrato's own state as if it had turned every sample of the call;
    // its sine is worked out in full at the next turn.
    const double last = vibratoPhase + (numSamples - 1) * vibratoStep;
    vibratoPhase = last - std::floor (last);
    vibratoTime = firstTime + numSamples * sampleDuration;
    vibratoResync = 0;
    const double lastFade = fading ? std::min ((vibratoTime - sampleDuration) / settings.vibratoFade, 1.0) : 1.0;
    vibrato = lastFade * scale * std::sin (twoPi * (vibratoPhase - vibratoStep));
    vibratoTurnedAhead = true;
}

int StringVoice::renderString (int startSample, int numSamples) noexcept
{
    const bool storeFrequencies = context.frequenciesNeeded != nullptr && *context.frequenciesNeeded;
    const double perPeriodLoss = 1.0 - string.getPerPeriodDecay();
    const auto& routes = *context.routes;
    const bool controlsPerSample = settings.filtersOn && settings.filterControlsRouted;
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
    const bool fadeCornerNear = vibratoFadingIn()
                             && vibratoTime + (numSamples + designAhead + 16) * sampleDuration >= settings.vibratoFade;
    const bool vibratoAhead = pitchHeldButVibrato && settings.vibratoOn && wheelSettled && ! stolen && ! fadeCornerNear;
    // The external input, read where a sample of the sub-block has one.
    const float* const externalInput = globalCount > 0 ? globalChannels[(size_t) globalchannel::externalInput] : nullptr;
    const int lastGlobal = globalCount - 1;

    // Nothing to smooth or glide: a sample between evaluations only turns
    // the noise (and the vibrato) on and owes the envelopes a step.
    const bool plainAdvance = envelopesDeferred && controllersSettled && (! settings.vibratoOn || wheelSettled)
                           && velocityGlidePosition >= velocityGlideLength;
    // An unstolen voice at a still matrix keeps its gains for the call.
    const bool steadyGains = steadyMatrix && ! stolen;

    float blend = 0.0f, exciterLevel = 0.0f, pick = 0.0f, extToFilters = 0.0f, levelBase = 0.0f;
    double f = 0.0;
    // The high-pass state and the string's peak carry from sample to sample
    // in registers rather than through memory.
    double z1 = hpZ1, z2 = hpZ2;
    float peak = stringPeak;
    // Likewise the noise, and the envelope steps owed since the last catch-up.
    std::uint32_t noise = noiseState;
    int owed = 0;

    // The pitch at sample j of the call, for a design there.
    const auto pitchAt = [&] (int sample) { return vibratoAhead ? hertzTrack[(size_t) sample] : getCurrentPitch(); };

    int j = 0;
    for (; j < numSamples; ++j)
    {
        sampleOffset = startSample + j;
        // Between control ticks only the per-sample destinations are read.
        const bool designing = controlCountdown <= 1 || dirty;
        const bool evaluating = designing || j == 0 || ! steadyMatrix;
        if (evaluating)
        {
            stringPeak = peak;
            noiseState = noise;
            updateSources (true);
            noise = noiseState;
            router.evaluate (routes, sources.data(), settings.morph,
                             designing ? qv::matrix::Router::Extent::whole : qv::matrix::Router::Extent::leading);
        }
        else if (plainAdvance)
        {
            if (settings.vibratoOn && ! vibratoAhead)
                turnVibrato();
            noise = qv::dsp::xorshift (noise);
            ++owed;
        }
        else
        {
            noiseState = noise;
            advanceSources();
            noise = noiseState;
        }

        if (vibratoAhead && j == 0)
            trackVibratoAhead (numSamples);

        ++samplesSinceDesign;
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
                designLoop (pitchAt (j), false);
                designsSkipped = designAhead;
            }
            samplesSinceDesign = 0;
            envelopeBacklog += owed;
            owed = 0;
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
                designLoop (pitchAt (j), false);
                samplesSinceDesign = 0;
                designsSkipped = designAhead;
            }
            envelopeBacklog += owed;
            owed = 0;
            catchUpEnvelopes();
            updateEnvelopeSettings();
        }

        if (evaluating)
        {
            blend = std::clamp (settings.blend + matrix (blendDest), 0.0f, 1.0f);
            exciterLevel = matrix (exciterLevelDest);
            pick = std::clamp (0.5f * matrix (pickPositionDest) + settings.pickPosition, 0.0f, 0.5f);
            extToFilters = std::clamp (matrix (extToFiltersDest) + settings.filterExtIn, 0.0f, 1.0f);
            levelBase = settings.levelGain * matrix (levelDest) * unisonGain;
            const float position = std::clamp (settings.pan + unisonSpread * settings.unisonWidth + matrix (panDest), -1.0f, 1.0f);
            if (position != panCache.position)
            {
                panCache.position = position;
                panCache.gains = qv::dsp::equalPowerPan (position);
            }
        }

        if (glidePosition < glideLength)
            ++glidePosition;
        double periodNow;
        if (vibratoAhead)
        {
            f = hertzTrack[(size_t) j];
            periodNow = periodTrack[(size_t) j];
        }
        else
        {
            if (j == 0 || ! steadyPitch)
                f = getCurrentPitch();
            periodNow = pitchCache.period;
        }
        period[(size_t) j] = (float) periodNow;
        // Stored at the sub-block's sample, where the note tracking reads it.
        if (storeFrequencies && startSample + j < maxBlock)
            frequency[(size_t) (startSample + j)] = (float) f;

        // The burst: windowed, coloured noise.
        float window;
        const float pluck = burst.next (window);
        exciterValue = window;

        // The external input, gated by the burst or flowing while held.
        const float external = externalInput != nullptr ? externalInput[std::clamp (sampleOffset, 0, lastGlobal)] : 0.0f;
        lastBlend = blend;
        float externalPart = 0.0f;
        if (blend > 0.0f)
        {
            if (settings.continuousInput)
            {
                inputGate = releasing ? std::max (inputGate - inputGateStep, 0.0f) : std::min (inputGate + inputGateStep, 1.0f);
                externalPart = external * inputGate * (float) perPeriodLoss;
            }
            else
            {
                externalPart = external * window;
            }
        }

        const float excitation = exciterLevel * ((1.0f - blend) * pluck + blend * externalPart) * settings.exciterLevel;
        const float e = pickComb.process (excitation, period[(size_t) j], pick);

        const double x = e;
        const double highPassed = hpB0 * x + z1;
        z1 = hpB1 * x - hpA1 * highPassed + z2;
        z2 = hpB2 * x - hpA2 * highPassed;

        const float o = string.process (highPassed, f, periodNow);
        peak = std::max (std::abs (o), peak * peakDecay);
        silent[(size_t) j] = ! burst.isSounding() && peak < 1e-6f;

        filterIO[(size_t) j] = o + extToFilters * external;
        if (controlsPerSample)
        {
            storeFilterControls (j);
            uniformControls = 0;
        }

        if (stolen)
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

        if (! steadyGains)
        {
            const float amplitude = levelBase * fadeGain * (float) M_SQRT2;
            leftGain[(size_t) j] = amplitude * panCache.gains.left;
            rightGain[(size_t) j] = amplitude * panCache.gains.right;
        }
    }

    if (steadyGains && j > 0)
    {
        const float amplitude = levelBase * fadeGain * (float) M_SQRT2;
        std::fill (leftGain.begin(), leftGain.begin() + j, amplitude * panCache.gains.left);
        std::fill (rightGain.begin(), rightGain.begin() + j, amplitude * panCache.gains.right);
    }

    vibratoTurnedAhead = false;
    hpZ1 = z1;
    hpZ2 = z2;
    stringPeak = peak;
    noiseState = noise;
    envelopeBacklog += owed;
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

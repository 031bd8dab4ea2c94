#include "engine/voice/StringVoice.h"

#include "dsp/Primitives.h"
#include "engine/voice/VoicePressure.h"
#include "matrix/EnvelopeColumns.h"

/*  The voice's life as a note: preparing it, starting, re-plucking or gliding
    it (the exciter and the envelopes' start with it), its release and its
    steal. The render call and its control-rate parts live beside it, in
    StringVoiceRender.cpp and StringVoiceControl.cpp. */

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

using qv::dsp::controlTick;
using qv::voice::noControllers;
using qv::voice::pressureAndSlide;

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
    // Each envelope's level.
    namespace columns = qv::matrix::familycolumns;
    for (int i = 0; i < 4; ++i)
        set.set ((size_t) (firstEnvelopeStageDest + columns::columnsPerEnvelope * i + columns::levelColumn));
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
    vibrato.prepare (fs);
    active = false;
    stolen = false;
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
        vibrato.restart();
        smoothedWheel = midi.modWheel;
    }
    vibrato.clearOffset();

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

    // A kept string glides from here: its first ramp aims where the glide will be.
    aimCountdown = 0;
    if (keep)
    {
        const auto aim = aimPitch();
        designLoop (aim.hertz, false, aim.ramp, aim.middleHertz);
        aimCountdown = aim.moving && aim.ramp < controlTick ? aim.ramp : 0;
    }
    else
    {
        designLoop (getCurrentPitch(), true);
    }
    designsSkipped = designAhead;

    // The excitation high-pass follows the note alone, not bend or glide.
    double fc = std::min (0.49 * sampleRate, 440.0 * std::exp2 ((note - 69) / 12.0) / 2.0);
    if (fc < 1.0)
        fc = 1.0;
    highPass = qv::dsp::butterworthHighPass (fc, sampleRate);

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

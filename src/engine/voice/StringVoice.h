#pragma once

#include "dsp/Primitives.h"
#include "engine/string/KarplusString.h"
#include "engine/voice/BurstExciter.h"
#include "engine/voice/HarmonicSplitter.h"
#include "engine/voice/PickComb.h"
#include "engine/voice/Vibrato.h"
#include "engine/envelopes/ModEnvelope.h"
#include "engine/voice/VoiceAllocator.h"
#include "engine/voice/VoiceContext.h"
#include "engine/filters/VoiceFilters.h"
#include "matrix/Router.h"

/** One voice of the instrument: an exciter (a shaped noise burst, the external
    input, or a blend), the Karplus string, two filters, four envelopes and its
    own matrix router, with pitch from glide, bend, MPE, vibrato and unison
    detune, then pan and level.

    Each sample the voice computes its modulation sources and evaluates its
    matrix routes, so per-note modulation is sample-accurate; the string loop
    is redesigned (and the envelope settings refreshed) every 16 samples, with
    its decay and brightness smoothed over 5 ms so that automation never
    zippers. A voice renders into its own work arrays first; the filters then
    run four voices at a time, and the result is panned into the bus.

    The per-sample path is kept lean: parameters are read once per render
    call, a source that no route reads is not computed, the filter controls
    are written once per call when no route reaches them, and a pitch, decay
    or design that repeats is not worked out again.

    Everything is sized in prepare(); rendering never allocates. */
class StringVoice
{
public:
    explicit StringVoice (const VoiceContext& context);

    /** Sizes the string, rings and work arrays for a sample rate and block. */
    void prepare (double sampleRate, int maxBlock);

    /** Silences the voice at once, in place (a host's reset): it stops
        sounding, and its next note starts a fresh string. Never allocates. */
    void reset() noexcept;

    /** Starts, re-plucks or glides the voice at the record's sample offset. */
    void start (const qv::VoiceStart& record);

    /** Renders the listed (active) voices for numSamples samples and adds them
        into the buffer from startSample: left into channel 0, right into
        channel min(channels, 2) - 1. */
    static void renderVoices (const std::vector<StringVoice*>& voices, juce::AudioBuffer<float>& buffer,
                              int startSample, int numSamples);

    /** The voice's part of a release: the envelopes go to their release and
        the string rings out over min(decay, release). Nothing happens to a
        voice that is not sounding. */
    void release() noexcept;

    /** Starts the 4 ms fast fade after which the voice frees itself. */
    void steal() noexcept;

    /** A watched parameter changed: refresh the loop design and envelope
        settings at the next sample rather than the next control tick. */
    void markDirty() noexcept { dirty = true; }

    /** The voice's matrix router; the modulation display tracks its range. */
    qv::matrix::Router& getRouter() noexcept { return router; }

    void updateSources (bool tick) noexcept;
    void updateEnvelopeSettings() noexcept;
    void startEnvelope (int index, int sampleOffset) noexcept;
    /** middleFrequency: the pitch at the ramp's middle sample, where the
        caller knows it (0: the ramp is straight). */
    void designLoop (double frequency, bool immediate, int rampSamples = qv::dsp::controlTick,
                     double middleFrequency = 0.0) noexcept;

    void setIndex (int i) noexcept { index = i; }
    int getIndex() const noexcept { return index; }
    bool isActive() const noexcept { return active; }
    bool isStolen() const noexcept { return stolen; }
    bool isReleasing() const noexcept { return releasing; }
    int getNote() const noexcept { return note; }
    int getChannel() const noexcept { return channel; }
    /** The pitch (Hz) the voice plays now, with glide, bend, vibrato and modulation. */
    inline double getCurrentPitch() const noexcept;
    /** The frequency (Hz) stored for a sub-block sample of the last render, while tracking. */
    float frequencyAt (int sample) const noexcept { return frequency[(size_t) sample]; }
    /** The period (samples) of a sample of the last render. */
    float periodAt (int sample) const noexcept { return period[(size_t) sample]; }
    std::int64_t getSamplesSinceStart() const noexcept { return samplesSinceStart; }
    std::int64_t getSamplesSinceRelease() const noexcept { return samplesSinceRelease; }
    qv::ModEnvelope& envelope (int i) noexcept { return envelopes[(size_t) i]; }
    const qv::ModEnvelope& envelope (int i) const noexcept { return envelopes[(size_t) i]; }
    const KarplusString& getString() const noexcept { return string; }

    /** The matrix sources of the voice, in layout order. */
    enum Source : int
    {
        stringSource = 0, exciterSource, noiseSource, extSource, env1Source,
        follower1Source = 8, joystickXSource = 11, joystickYSource, velocitySource, wheelSource,
        aftertouchSource, keytrackSource, macro1Source, slideSource = 21, numSources
    };

    /** The matrix destinations the voice reads, in layout order. */
    enum Destination : int
    {
        pitchDest = 0, decayDest, brightnessDest, releaseDest, pickPositionDest, burstLengthDest,
        burstColourDest, exciterLevelDest, blendDest, unisonDetuneDest,
        filter1CutoffDest = 10, filter1ResonanceDest, filter1DriveDest, filter1MorphDest,
        filter2CutoffDest, filter2ResonanceDest, filter2DriveDest, filter2MorphDest,
        filterBalanceDest, filterEraDest, extToFiltersDest, levelDest, panDest,
        firstEnvelopeStageDest = 23, glideDest = 61
    };

    /** The destinations a voice reads every sample; the rest it reads at
        note start and on control ticks, so its router refreshes them then. */
    static qv::matrix::RouteList::DestinationSet perSampleDestinations() noexcept;

    /** The seed mixer for every noise of the voice; never returns 0. */
    static std::uint32_t mix (std::uint32_t a, std::uint32_t b) noexcept;

private:
    void advanceSources() noexcept;
    /** The vibrato as the present settings and mod wheel shape it. */
    Vibrato::Shape vibratoShape() const noexcept
    {
        return { settings.vibratoRate, settings.vibratoDepth, settings.vibratoFade,
                 settings.vibratoWheel ? (double) smoothedWheel : 1.0 };
    }
    void trackVibratoAhead (int numSamples) noexcept;
    void writeSources (bool tick) noexcept;
    void settleControllers() noexcept;
    bool routesReadOnlySteadySources() const noexcept;
    void catchUpEnvelopes() noexcept;
    void takeFilterSettings() noexcept;
    void computeLoopTargets (double& logDecay, double& brightness, bool& releasingNow) const noexcept;
    /** The decay and brightness stand where the last design put them: only the pitch moves the loop. */
    bool onlyPitchMoves() const noexcept;
    float matrix (int destination) const noexcept { return matrixValues[destination]; }
    void bindGlobals() noexcept;
    inline float global (int channel, int sample) const noexcept;
    inline double glideShape() const noexcept { return glideShapeAt (glidePosition); }
    /** The glide's share of its offset still to go at a position along it. */
    inline double glideShapeAt (int position) const noexcept;
    /** Where a design made now aims while a glide or a bend moves the
        pitch: the frequency at the last sample of its ramp, so that the loop
        meets the pitch there instead of trailing it by a control tick, and a
        ramp short enough that the straight ramp stays on the curve. */
    struct PitchAim
    {
        double hertz = 0.0;
        double middleHertz = 0.0; // at the ramp's middle sample (0: a straight ramp)
        int ramp = qv::dsp::controlTick;
        bool moving = false; // false: hertz is the pitch now, held
    };
    PitchAim aimPitch() noexcept;
    /** A design between control ticks for a fast-moving pitch, when its aim falls due. */
    void aimAgain() noexcept;
    /** The pitch in semitones from A4, everything but the vibrato. */
    inline double pitchBeforeVibrato() const noexcept;
    /** The frequency (Hz) for a pitch in semitones from A4. */
    inline double hertzFor (double semitones) const noexcept;
    void designExciter (const qv::VoiceStart& record);
    void restartModulatedEnvelopes() noexcept;
    int renderString (int startSample, int numSamples) noexcept;

    /** What a render call reads once, before its loop. */
    struct CallSetup
    {
        bool storeFrequencies = false, controlsPerSample = false;
        double perPeriodLoss = 0.0;
        const float* externalInput = nullptr; // the sub-block's external input, if any
        int lastGlobal = -1;
    };
    /** How a call's pitch moves: worked out per sample, the vibrato's track
        worked out ahead of the loop, or held for the whole call. */
    enum class PitchPath { perSample, vibratoAhead, held };
    /** The per-sample loop of a call, for the choices the call made once:
        whether only the control ticks' evaluations of the matrix matter, the
        pitch's path, whether a sample between evaluations only turns the
        noise (and vibrato) and owes the envelopes a step, and whether the
        voice fades out (stolen). Returns the samples rendered. */
    template <bool SteadyMatrix, PitchPath Pitch, bool PlainAdvance, bool Fading>
    int renderLoop (int startSample, int numSamples, const CallSetup& call) noexcept;
    /** A control tick (or a dirty flag) at sample j: the loop's design and the envelopes' settings. */
    inline void designAtTick (int j, bool vibratoAhead) noexcept;
    /** The destinations read at every sample, as the last evaluation left them. */
    struct SampleControls
    {
        float blend = 0.0f, exciterLevel = 0.0f, pick = 0.0f, extToFilters = 0.0f, levelBase = 0.0f;
    };
    inline SampleControls readSampleControls() noexcept;
    void storeFilterControls (int j) noexcept;
    void fillFilterControls (int numSamples) noexcept;
    bool mayEnd() const noexcept;
    void mixInto (float* left, float* right, int startSample) noexcept;

    int index = 0;
    const VoiceContext& context;
    double sampleRate = 44100.0;
    int maxBlock = 0;

    KarplusString string;

    // Exciter, and where along the string it plucks.
    BurstExciter burst;
    PickComb pickComb;
    float exciterValue = 0.0f;

    // Excitation high-pass (transposed direct form II).
    qv::dsp::Biquad highPass;
    double hpZ1 = 0.0, hpZ2 = 0.0;

    qv::filters::Bank filterBank;
    qv::filters::Controls filterControls;
    int uniformControls = 0; ///< leading samples of every control array that hold one value
    std::vector<float> filterIO, leftGain, rightGain, period, frequency;
    // While only the vibrato moves the pitch, the call's frequencies and
    // periods are worked out before its loop (the frequencies a design span
    // further, for the designs that look ahead).
    std::vector<double> hertzTrack, periodTrack;
    bool vibratoTurnedAhead = false;
    // How far ahead a design under vibrato alone aims, and the ticks let
    // pass since the last one (designAhead: none is under way).
    static constexpr int designAhead = 2 * qv::dsp::controlTick;
    int designsSkipped = designAhead;
    // Samples until a design between control ticks aims at a fast-moving
    // pitch again (0: none due), and the bend targets the last aim saw.
    int aimCountdown = 0;
    float aimedGlobalBend = 0.0f, aimedOwnBend = 0.0f;
    std::vector<std::uint8_t> silent;

    HarmonicSplitter harmonics;

    std::array<qv::ModEnvelope, 4> envelopes;
    qv::matrix::Router router;
    const float* matrixValues = nullptr;
    std::uint32_t noiseState = 0x9E3779B9u;
    std::array<float, numSources> sources {};
    // While no route reads the envelopes, a call steps them only when their
    // settings change and at its end: the samples owed until then.
    bool envelopesDeferred = false;
    int envelopeBacklog = 0;
    // While the bend, aftertouch and slide stand at their targets, their
    // smoothing is a no-op for the call.
    bool controllersSettled = false;
    // Likewise the mod wheel, which only the vibrato reads.
    bool wheelSettled = false;

    int note = 60;
    int controlCountdown = qv::dsp::controlTick;
    int sampleOffset = 0;
    int renderedThisCall = 0;
    bool endedThisCall = false;
    std::int64_t samplesSinceStart = 0, samplesSinceRelease = -1;

    float velocity = 1.0f, unisonSpread = 0.0f, unisonGain = 1.0f;
    int velocityGlideLength = 1, velocityGlidePosition = 1;
    float velocityStart = 1.0f, velocityTarget = 1.0f, velocityCurrent = 1.0f;

    int defaultFadeLength = 1, fadeLength = 1, fadePosition = 0;
    bool endAtFade = false;
    bool active = false, releasing = false, stolen = false;
    float fadeGain = 1.0f;
    float inputGate = 0.0f, inputGateStep = 0.0f;
    float lastBlend = 0.0f;

    float stringPeak = 0.0f, outputPeak = 0.0f, peakDecay = 0.0f;

    double pitchBend = 0.0;
    Vibrato vibrato;
    float smoothedGlobalBend = 0.0f, smoothedChannelBend = 0.0f, smoothedAftertouch = 0.0f;
    float smoothedSlide = 0.0f, smoothedWheel = 0.0f;
    float bendCoefficient = 0.0f, controllerCoefficient = 0.0f;
    int channel = 1;

    // Loop-design smoothing.
    double smoothedLogDecay = 0.0, smoothedBrightness = 0.0, tickCoefficient = 0.0;
    int samplesSinceDesign = 0;
    bool dirty = false;
    double targetLogDecay = 0.0, targetBrightness = 0.0;
    bool releasingAtDesign = false;

    double glideOffset = 0.0;
    int glidePosition = 0, glideLength = 0;
    bool glideLinear = false;

    const VoiceSettings& settings; // the current sub-block's, shared by every voice

    // The global channels of the current call, and values that repeat
    // sample after sample unless something modulates them.
    std::array<const float*, globalchannel::count> globalChannels {};
    int globalCount = 0;
    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    mutable struct { double semitones = unset, hertz = 0.0, period = 0.0, anchor = unset, anchorHertz = 0.0, anchorPeriod = 0.0; } pitchCache;
    mutable struct { float cents = (float) unset, modulation = 0.0f, spread = 0.0f; double semitones = 0.0; } detuneCache;
    mutable struct { double seconds = unset, logarithm = 0.0; } logDecayCache;
    struct { double logarithm = unset, seconds = 0.0; } decayCache;
    struct { float position = -2.0f; qv::dsp::PanGains gains; } panCache;
    struct { float modulation[2] { -1.0e9f, -1.0e9f }, factor[2] { 1.0f, 1.0f }; } cutoffCache;
};

//==============================================================================
float StringVoice::global (int channelIndex, int sample) const noexcept
{
    if (globalCount <= 0)
        return 0.0f;
    return globalChannels[(size_t) channelIndex][std::clamp (sample, 0, globalCount - 1)];
}

double StringVoice::glideShapeAt (int position) const noexcept
{
    if (position >= glideLength)
        return 0.0;
    const double x = (double) position / glideLength;
    return glideLinear ? 1.0 - x : 1.0 - 3.0 * x * x + 2.0 * x * x * x;
}

double StringVoice::pitchBeforeVibrato() const noexcept
{
    const float detuneModulation = matrix (unisonDetuneDest);
    if (! (settings.unisonDetune == detuneCache.cents && detuneModulation == detuneCache.modulation
           && unisonSpread == detuneCache.spread))
    {
        detuneCache.cents = settings.unisonDetune;
        detuneCache.modulation = detuneModulation;
        detuneCache.spread = unisonSpread;
        detuneCache.semitones = (settings.unisonDetune + 100.0 * detuneModulation) * unisonSpread / 100.0;
    }
    return note - 69 + glideOffset * glideShape() + 24.0 * matrix (pitchDest) + detuneCache.semitones + pitchBend;
}

double StringVoice::getCurrentPitch() const noexcept
{
    // The vibrato is added last, so a caller holding the rest still gets these bits.
    return hertzFor (pitchBeforeVibrato() + vibrato.getOffset());
}

double StringVoice::hertzFor (double e) const noexcept
{
    // A held pitch repeats sample after sample: skip the exponential then.
    if (e != pitchCache.semitones)
    {
        pitchCache.semitones = e;
        // A moving pitch (vibrato, bend, glide) moves a little each sample.
        // Within about a semitone of the pitch last worked out in full,
        // 2^x and 2^-x come from the even and odd halves of one short
        // series, whose first left-out term is below 3e-19 of the result:
        // frequency and period within a few parts in 10^16 of the
        // exponential and the division they replace.
        const double x = (e - pitchCache.anchor) * (M_LN2 / 12.0);
        if (std::abs (x) < 0.0625)
        {
            const double y = x * x;
            const double even = 1.0 + y * (1.0 / 2.0 + y * (1.0 / 24.0 + y * (1.0 / 720.0 + y * (1.0 / 40320.0))));
            const double odd = x * (1.0 + y * (1.0 / 6.0 + y * (1.0 / 120.0 + y * (1.0 / 5040.0 + y * (1.0 / 362880.0)))));
            pitchCache.hertz = pitchCache.anchorHertz * (even + odd);
            pitchCache.period = pitchCache.anchorPeriod * (even - odd);
        }
        else
        {
            pitchCache.anchor = e;
            pitchCache.hertz = pitchCache.anchorHertz = 440.0 * std::exp2 (e / 12.0);
            pitchCache.period = pitchCache.anchorPeriod = sampleRate / pitchCache.hertz;
        }
    }
    return pitchCache.hertz;
}

#include "engine/voice/StringVoice.h"

#include "dsp/Primitives.h"
#include "engine/voice/VoicePressure.h"
#include "matrix/EnvelopeColumns.h"

#include <cstring>

/*  The voice's control-rate parts: the globals a call reads, whether its
    controllers have settled, the envelope settings, the loop's design (and
    where it aims under a moving pitch) and the filter controls. They run once per call or per control tick, never
    per sample, except the filter controls under a route that reaches them. */

namespace
{
using qv::dsp::controlTick;
using qv::voice::noControllers;
using qv::voice::pressureAndSlide;

/** The factor 2^(4m) by which a matrix value m scales a time; exactly 1 for
    an unmodulated time, without the exponential. */
double timeScale (float m) noexcept { return m == 0.0f ? 1.0 : std::exp2 (4.0 * m); }
} // namespace

void StringVoice::bindGlobals() noexcept
{
    const auto* buffer = context.globalSources;
    globalCount = buffer != nullptr && buffer->getNumChannels() >= globalchannel::count ? context.globalSampleCount : 0;
    for (int c = 0; c < globalchannel::count; ++c)
        globalChannels[(size_t) c] = globalCount > 0 ? buffer->getReadPointer (c) : nullptr;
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
        namespace columns = qv::matrix::familycolumns;
        const float* stages = matrixValues + firstEnvelopeStageDest + columns::columnsPerEnvelope * i;
        bool modulated = false;
        for (int k = 0; k < columns::modulatedStages; ++k)
            modulated = modulated || stages[k] != 0.0f;
        // Assigned in place: a temporary of either kind cost a stalled reload.
        auto& target = envelopes[(size_t) i].settings;
        if (modulated)
            target = qv::envelope::withStages (settings.envelopeStart[(size_t) i], stages);
        else
            target = settings.envelopeSettings[(size_t) i];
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

void StringVoice::designLoop (double pitch, bool immediate, int rampSamples, double middleFrequency) noexcept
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
    string.setLoop (pitch, decayCache.seconds, smoothedBrightness, ramp, middleFrequency);
}

StringVoice::PitchAim StringVoice::aimPitch() noexcept
{
    // A design ramps in from the sample it is made at, whose glide step is
    // still to come and whose bend is smoothed already: the pitch k samples
    // on is k + 1 steps further along the glide and k further along the
    // bend's smoothing. Both curves are known from here, the bend's as long
    // as its targets hold.
    const bool gliding = glidePosition < glideLength;
    if (! gliding && controllersSettled)
        return { getCurrentPitch(), 0.0, controlTick, false };
    double bends[controlTick];
    bends[0] = pitchBend;
    if (! controllersSettled)
    {
        const auto& midi = context.controllers != nullptr ? *context.controllers : noControllers;
        const bool member = midi.mpeActive && channel >= 2 && channel <= 16;
        const float memberBend = midi.channels[(size_t) std::clamp (channel, 0, 16)].bend;
        const float bendStep = 1.0f - bendCoefficient;
        float global = smoothedGlobalBend, own = smoothedChannelBend;
        for (int k = 1; k < controlTick; ++k)
        {
            global += (midi.globalBend - global) * bendStep;
            own = member ? own + (memberBend - own) * bendStep : own * bendCoefficient;
            bends[k] = (double) global * settings.bendSemitones + (double) own * settings.mpeBendSemitones;
        }
    }
    else
    {
        std::fill (bends + 1, bends + controlTick, pitchBend);
    }
    // A held pitch: the design at the very pitch the voice plays.
    if (! gliding && bends[controlTick - 1] == pitchBend)
        return { getCurrentPitch(), 0.0, controlTick, false };

    const double held = pitchBeforeVibrato() + vibrato.getOffset() - glideOffset * glideShape() - pitchBend;
    const auto ahead = [&] (int k) { return held + glideOffset * glideShapeAt (std::min (glidePosition + 1 + k, glideLength)) + bends[k]; };
    // The ramp is straight: where the curve bends, the loop strays from it
    // by about the curve's distance from its chord at the ramp's middle,
    // which shrinks with the square of the ramp. A dark, low string's delay
    // moves up to about 20 cents per semitone of pitch: the ramp is halved
    // until that stays within 0.00025 cent, which leaves the loop designed
    // at every sample through the fastest glides and bends.
    constexpr double centsPerSemitone = 20.0, allowedCents = 0.00025;
    const double bow = std::abs (ahead (controlTick / 2 - 1) - 0.5 * (ahead (0) + ahead (controlTick - 1)));
    int ramp = controlTick;
    for (double stray = bow * centsPerSemitone; ramp > 1 && stray > allowedCents; stray *= 0.25)
        ramp /= 2;
    // A glide's end is a corner (a linear glide's sharply so): a ramp ends
    // there, and the next one starts from it. Just before it a smooth glide
    // comes to rest, bending hardest, which the tick's bow (taken partly
    // past the end) misses: a ramp there is measured against its own chord,
    // from the pitch the loop is designed for now.
    if (gliding && glideLength - glidePosition <= controlTick)
    {
        ramp = std::min (ramp, glideLength - glidePosition);
        const double start = held + glideOffset * glideShape() + pitchBend;
        const auto strayOver = [&] (int r)
        {
            const int m = r / 2;
            const double end = ahead (r - 1);
            return centsPerSemitone * std::abs (ahead (m - 1) - (start + (end - start) * m / r));
        };
        while (ramp > 1 && strayOver (ramp) > allowedCents)
            ramp /= 2;
    }
    // The loop's phase delay bends along the ramp where its filters move
    // fast; it keeps to them through the pitch at the ramp's middle.
    const double middle = ramp >= 2 ? 440.0 * std::exp2 (ahead (ramp / 2 - 1) / 12.0) : 0.0;
    return { 440.0 * std::exp2 (ahead (ramp - 1) / 12.0), middle, ramp, true };
}

void StringVoice::aimAgain() noexcept
{
    const auto aim = aimPitch();
    aimCountdown = 0;
    if (! aim.moving)
        return;
    designLoop (aim.hertz, false, aim.ramp, aim.middleHertz);
    samplesSinceDesign = 0;
    if (aim.ramp < controlTick)
        aimCountdown = aim.ramp;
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

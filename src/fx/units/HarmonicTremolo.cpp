#include "fx/units/HarmonicTremolo.h"

#include "dsp/Primitives.h"
#include "fx/parts/Divisions.h"
#include "fx/parts/StereoPhase.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
namespace
{
constexpr float scanEdges[7] { 150.0f, 300.0f, 600.0f, 1200.0f, 2400.0f, 4800.0f, 9600.0f };
// cos and sin of 2 pi j / 8: band j's place in the Scan cycle.
constexpr float eighthCos[8] { 1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f, 0.0f, 0.70710678f };
constexpr float eighthSin[8] { 0.0f, 0.70710678f, 1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f };
const float rebuildRatio = std::exp2 (0.01f); // tables follow the split past a hundredth of an octave

// Scan weighs its eight bands by 1 - h (1 - cos (2 pi (phase - j/8))), which
// is (1 - h) times all of them plus h (cos 2 pi phase * C + sin 2 pi phase * S)
// with C and S the bands summed by cos and sin of their place in the cycle.
// So three bands carry it: all but C and S, C, S (they still add up to the
// input, which the drain after a change of plan relies on), transformed back
// three times a frame instead of eight.
constexpr int scanRings = 3;

int powerOfTwoAbove (int n)
{
    int size = 1;
    while (size <= n)
        size *= 2;
    return size;
}
} // namespace

struct HarmonicTremolo::Run
{
    int from;            // the first sample's place in the context
    bool on;
    int mode;            // the mode heard (soundingMode after this run's switch)
    bool keyTrack;
    float harmonic;      // 1..8
    float split;         // htSplit
    float depthTarget;
    const float* depth;  // the depth heard at each sample of the run
};

void HarmonicTremolo::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    splitterSize = preparation.splitterSize;
    const int maxBlock = std::max (preparation.maxBlock, 1);
    splitterLeft.prepare (splitterSize);
    splitterRight.prepare (splitterSize);
    builtBandCount = 0;
    builtSplit = 0.0f;

    const int ringSize = powerOfTwoAbove (maxBlock + splitterSize + 63);
    leftPhases.assign ((size_t) ringSize, 0.0f);
    rightPhases.assign ((size_t) ringSize, 0.0f);
    phaseMask = ringSize - 1;
    voicePhase.assign ((size_t) maxBlock, 0.0f);
    voiceDepth.assign ((size_t) maxBlock, 0.0f);
    runDepth.assign ((size_t) maxBlock, 0.0f);
    modeGains.assign ((size_t) maxBlock, 0.0f);

    feedDepth.prepare (sampleRate, 0.02);
    depth.prepare (sampleRate, 0.02);
    feedFade.prepare (sampleRate);
    fade.prepare (sampleRate);
    modeFade.prepare (sampleRate);
    reset();
}

void HarmonicTremolo::reset() noexcept
{
    splitterLeft.reset();
    splitterRight.reset();
    drainRemaining = 0;
    splitterLeft.setBandCount (builtBandCount > 0 ? builtBandCount : 1);
    splitterRight.setBandCount (builtBandCount > 0 ? builtBandCount : 1);
    feedDepth.reset();
    depth.reset();
    feedFade.reset();
    fade.reset();
    voiceMode = lastVoiceMode = -1;
    soundingMode = -1;
    modeFade.reset();
    cachedRateModulation = 0.0f;
    rateMultiplier = 1.0;
    liveSectionsMode = -1;
    designedFrequency = -1.0f;
}

void HarmonicTremolo::setLive (bool live) noexcept
{
    liveMode = live;
    splitterLeft.reset();
    splitterRight.reset();
    if (drainRemaining > 0)
    {
        drainRemaining = 0;
        splitterLeft.setBandCount (builtBandCount);
        splitterRight.setBandCount (builtBandCount);
    }
    liveSectionsMode = -1;
}

void HarmonicTremolo::feed (const Parameters& parameters, int count, const ModulationRing& modulation,
                            const Context& context) noexcept
{
    count = std::min (count, (int) voicePhase.size());
    const bool on = parameters.isOn (param::htOn);
    const int mode = std::clamp (parameters.choice (param::htMode), 0, 2);
    const bool synced = parameters.isOn (param::htSync);
    const double quarters = quartersOfDivision (parameters.choice (param::htDivision));
    const double rate = parameters.value (param::htRate);
    const double rightOffset = stereophase::offset (parameters.choice (param::htStereo));
    const float depthValue = parameters.value (param::htDepth);

    if (! feedFade.sounding (on))
    {
        // Off and faded out: no one reads the phases (the voices see mode -1,
        // the chain side a dip of 0), but the LFO and the depth glide move on
        // as they would, so that switching on meets them where they would be.
        bool depthSteady = true;
        for (int i = 0; i < count; ++i)
        {
            const auto& record = modulation.at (context.chainTime + i);
            if (record[mod::htRate] != cachedRateModulation)
            {
                cachedRateModulation = record[mod::htRate];
                rateMultiplier = std::exp2 (4.0 * cachedRateModulation);
            }
            lfo.next (rate * rateMultiplier, synced, quarters, context, i);
            lfo.wrap();
            depthSteady = depthSteady && record[mod::htDepth] == modulation.at (context.chainTime)[mod::htDepth];
        }
        if (depthSteady)
            feedDepth.advance (std::clamp (depthValue + modulation.at (context.chainTime)[mod::htDepth], 0.0f, 1.0f), count);
        else
            for (int i = 0; i < count; ++i)
                feedDepth.next (std::clamp (depthValue + modulation.at (context.chainTime + i)[mod::htDepth], 0.0f, 1.0f));
        std::fill (voiceDepth.begin(), voiceDepth.begin() + count, 0.0f);
        voiceMode = -1;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const auto t = context.chainTime + i;
        const auto& record = modulation.at (t);
        if (record[mod::htRate] != cachedRateModulation)
        {
            cachedRateModulation = record[mod::htRate];
            rateMultiplier = std::exp2 (4.0 * cachedRateModulation);
        }
        lfo.next (rate * rateMultiplier, synced, quarters, context, i);
        const double phase = lfo.wrap();
        double right = phase + rightOffset;
        if (right >= 1.0 && right < 2.0)
            right -= 1.0; // the floor's result without its call
        else if (! (right >= 0.0 && right < 1.0))
            right -= std::floor (right);
        leftPhases[(size_t) (t & phaseMask)] = (float) phase;
        rightPhases[(size_t) (t & phaseMask)] = (float) right;
        voicePhase[(size_t) i] = (float) phase;

        const float target = std::clamp (depthValue + record[mod::htDepth], 0.0f, 1.0f);
        voiceDepth[(size_t) i] = feedDepth.next (target) * feedFade.next (on);
    }

    // The voices keep the last mode while its dip fades out.
    if (on)
        lastVoiceMode = mode;
    voiceMode = (on || feedFade.level() > 0.0f) ? lastVoiceMode : -1;
}

void HarmonicTremolo::buildTables (int bandCount, float split) noexcept
{
    const int inUse = splitterLeft.getBandCount();
    for (auto* splitter : { &splitterLeft, &splitterRight })
    {
        if (bandCount == scanRings)
        {
            splitter->buildTables (sampleRate, scanEdges, scanBands);
            for (int i = 0; i <= splitterSize / 2; ++i)
            {
                double all = 0.0, c = 0.0, s = 0.0;
                for (int j = 0; j < scanBands; ++j)
                {
                    const double w = splitter->table (j)[i];
                    all += w;
                    c += eighthCos[j] * w;
                    s += eighthSin[j] * w;
                }
                splitter->table (0)[i] = (float) (all - c - s);
                splitter->table (1)[i] = (float) c;
                splitter->table (2)[i] = (float) s;
            }
            splitter->setBandCount (scanRings);
        }
        else
            splitter->buildTables (sampleRate, &split, bandCount);
        if (bandCount < inUse)
        {
            // Fewer bands: the bands let go still hold up to N samples of
            // frames already transformed. They stay in use, with empty tables,
            // until that has come out, or the sound would drop out for N samples
            // (and come back stale when the bands return).
            for (int j = bandCount; j < inUse; ++j)
                std::fill (splitter->table (j), splitter->table (j) + splitterSize / 2 + 1, 0.0f);
            splitter->setBandCount (inUse);
        }
    }
    if (bandCount < inUse)
        drainRemaining = splitterSize + 1;
    builtBandCount = bandCount;
    builtSplit = split;
    const float reference = std::max (split, 1.0f);
    rebuildBelow = reference / rebuildRatio;
    rebuildAbove = reference * rebuildRatio;
}

float HarmonicTremolo::splitAt (const Run& run, const Context& context, int i) const noexcept
{
    if (run.keyTrack)
        if (const float f0 = context.newestNoteAt (run.from + i); f0 > 0.0f)
            return std::clamp (f0 * run.harmonic, 60.0f, 8000.0f);
    return run.split;
}

double HarmonicTremolo::warp (double frequency) const noexcept
{
    const double f = frequency < 10.0 ? 10.0 : std::min (frequency, 0.45 * sampleRate);
    return std::tan (0.5 * dsp::twoPi * f / sampleRate);
}

void HarmonicTremolo::process (float* left, float* right, int count, const Context& context,
                               const Parameters& parameters, const Modulation& modulation) noexcept
{
    // The chain's runs fit the per-run depth array; anything longer goes in pieces.
    const int piece = (int) runDepth.size();
    for (int from = 0; from < count; from += piece)
        processPiece (left, right, from, std::min (piece, count - from), context, parameters, modulation);
}

void HarmonicTremolo::processPiece (float* left, float* right, int from, int count, const Context& context,
                                    const Parameters& parameters, const Modulation& modulation) noexcept
{
    Run run;
    run.from = from;
    run.on = parameters.isOn (param::htOn);
    if (run.on)
        soundingMode = std::clamp (parameters.choice (param::htMode), 0, 2);
    const bool keyTrack = parameters.isOn (param::htKeyTrack);
    run.harmonic = (float) (std::clamp (parameters.choice (param::htHarmonic), 0, 7) + 1);
    run.split = parameters.value (param::htSplit);
    run.depthTarget = std::clamp (parameters.value (param::htDepth) + modulation[mod::htDepth], 0.0f, 1.0f);

    // The depth heard: the smoothed depth times the on/off fade.
    if (fade.sounding (run.on))
        for (int k = 0; k < count; ++k)
            runDepth[(size_t) k] = depth.next (run.depthTarget) * fade.next (run.on);
    else
        std::fill (runDepth.begin(), runDepth.begin() + count, 0.0f);

    // A new mode while the dip sounds: the dip fades out under the old mode
    // and back in under the new one.
    for (int done = 0; done < count;)
    {
        int n = count - done;
        if (modeFade.steady (soundingMode))
            modeFade.take (soundingMode);
        else
        {
            n = modeFade.plan (soundingMode, modeGains.data(), n);
            for (int k = 0; k < n; ++k)
                runDepth[(size_t) (done + k)] *= modeGains[(size_t) k];
        }
        run.mode = modeFade.mode();
        run.keyTrack = run.mode >= 0 && run.mode != scan && keyTrack;
        run.from = from + done;
        run.depth = runDepth.data() + done;
        if (liveMode)
            runLive (left + run.from, right + run.from, n, context, run);
        else
            runSplitters (left + run.from, right + run.from, n, context, run);
        done += n;
    }

    if (! fade.sounding (run.on))
    {
        soundingMode = -1; // faded out: from now on the bands simply add up
        modeFade.reset();
        depth.reset();
    }
}

void HarmonicTremolo::runSplitters (float* left, float* right, int count, const Context& context, const Run& run) noexcept
{
    const int bandCount = run.mode == scan ? scanRings : 2;
    const auto phaseTime = context.chainTime + run.from - splitterSize;
    float bandsLeft[BandSplitter::maxBands], bandsRight[BandSplitter::maxBands];

    for (int k = 0; k < count; ++k)
    {
        if (bandCount != builtBandCount)
            buildTables (bandCount, run.split);
        else if (bandCount == 2)
            if (const float split = splitAt (run, context, k); split < rebuildBelow || split > rebuildAbove)
                buildTables (2, split); // tables change exactly at the sample that moved the split

        if (run.mode < crossover && drainRemaining == 0)
        {
            // Off or Odd / Even: the bands would only be added up again.
            left[k] = splitterLeft.passThrough (left[k]);
            right[k] = splitterRight.passThrough (right[k]);
            continue;
        }

        splitterLeft.process (left[k], bandsLeft);
        splitterRight.process (right[k], bandsRight);
        const float d = run.depth[k];

        // Bands above the plan's, still draining after a change of plan, add up plainly.
        float restLeft = 0.0f, restRight = 0.0f;
        if (drainRemaining > 0)
        {
            for (int j = bandCount; j < splitterLeft.getBandCount(); ++j)
            {
                restLeft += bandsLeft[j];
                restRight += bandsRight[j];
            }
            if (--drainRemaining == 0)
            {
                splitterLeft.setBandCount (builtBandCount);
                splitterRight.setBandCount (builtBandCount);
            }
        }
        const auto at = (size_t) ((phaseTime + k) & phaseMask);

        if (run.mode == crossover)
        {
            const float half = 0.5f * d;
            const float s = (float) std::sin (dsp::twoPi * leftPhases[at]);
            left[k] = bandsLeft[0] * (1.0f - half * (1.0f + s)) + bandsLeft[1] * (1.0f - half * (1.0f - s)) + restLeft;
            const float sr = (float) std::sin (dsp::twoPi * rightPhases[at]);
            right[k] = bandsRight[0] * (1.0f - half * (1.0f + sr)) + bandsRight[1] * (1.0f - half * (1.0f - sr)) + restRight;
        }
        else if (run.mode == scan)
        {
            // The eight bands' dips from the three scan bands (see scanRings).
            const float half = 0.5f * d;
            // In single precision: the gains come out within a few parts in
            // ten million of the double's, at a fraction of its cost.
            const float pl = (float) (dsp::twoPi * leftPhases[at]), pr = (float) (dsp::twoPi * rightPhases[at]);
            const float cl = std::cos (pl), sl = std::sin (pl);
            const float cr = std::cos (pr), sr = std::sin (pr);
            const float allLeft = bandsLeft[0] + bandsLeft[1] + bandsLeft[2];
            const float allRight = bandsRight[0] + bandsRight[1] + bandsRight[2];
            left[k] = (1.0f - half) * allLeft + half * (cl * bandsLeft[1] + sl * bandsLeft[2]);
            right[k] = (1.0f - half) * allRight + half * (cr * bandsRight[1] + sr * bandsRight[2]);
        }
        else
        {
            left[k] = bandsLeft[0] + bandsLeft[1] + restLeft;
            right[k] = bandsRight[0] + bandsRight[1] + restRight;
        }
    }
}

void HarmonicTremolo::runLive (float* left, float* right, int count, const Context& context, const Run& run) noexcept
{
    if (run.mode < crossover)
    {
        liveSectionsMode = -1;
        return;
    }
    if (run.mode != liveSectionsMode)
    {
        sections = {};
        liveSectionsMode = run.mode;
        designedFrequency = -1.0f;
    }

    const auto at0 = context.chainTime + run.from;
    float* channels[2] = { left, right };
    const std::vector<float>* phases[2] = { &leftPhases, &rightPhases };

    for (int k = 0; k < count; ++k)
    {
        const float design = run.mode == crossover ? splitAt (run, context, k) : scanEdges[0];
        if (design != designedFrequency)
        {
            designedFrequency = design;
            for (auto& channel : sections)
            {
                if (run.mode == crossover)
                    channel[0].g = warp (design);
                else
                    for (int j = 0; j < scanBands - 1; ++j)
                        channel[(size_t) j].g = warp (scanEdges[j]);
            }
        }

        const float half = 0.5f * run.depth[k];
        const auto at = (size_t) ((at0 + k) & phaseMask);
        for (int c = 0; c < 2; ++c)
        {
            const double x = channels[c][k];
            const double phase = dsp::twoPi * (*phases[c])[at];
            auto& channel = sections[(size_t) c];
            if (run.mode == crossover)
            {
                const double s = std::sin (phase);
                const double low = channel[0].lowPass (x);
                channels[c][k] = (float) (x - half * (1.0 + s) * low - half * (1.0 - s) * (x - low));
            }
            else
            {
                double residual = x, out = x;
                const double cp = std::cos (phase), sp = std::sin (phase);
                for (int j = 0; j < scanBands; ++j)
                {
                    const double band = j < scanBands - 1 ? channel[(size_t) j].lowPass (residual) : residual;
                    residual -= band;
                    const double cosine = cp * eighthCos[j] + sp * eighthSin[j];
                    out -= half * (1.0 - cosine) * band;
                }
                channels[c][k] = (float) out;
            }
        }
    }
}
} // namespace qv::fx

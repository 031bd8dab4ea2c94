/*
 * Checks that the tremolo, chorus, flanger and harmonic tremolo behave inside the full effect
 * chain as they do alone, in three effect orders with the LIVE switch off and on, and that
 * switching each one while a sine plays adds no step. ModChainRig builds the real parameter tree,
 * attaches the live parameter view and prepares the chain. Tests set parameters by index, may pin
 * the beat, then render in blocks of up to 64 samples, with a feed before each process call.
 * levelAt and twoSines supply the measurement and the two-tone input.
 */
#include <gtest/gtest.h>

#include "fx/Chain.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "params/SmallParameterTree.h"
#include "fx/EffectRig.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <memory>

namespace modulation_effects_chain_test
{

namespace
{
namespace param = qv::fx::param;
constexpr double fs = 48000.0;

/** The whole chain over the real effect parameters (defaults: every effect
    off), fed and run per block the way the processor does. The beat stands
    still at `beat`, so synced LFOs hold their phase there. */
struct ModChainRig
{
    qv::params::Builder builder;
    std::unique_ptr<SmallParameterTree> tree;
    qv::fx::Parameters live;
    std::unique_ptr<qv::fx::Chain> chain = std::make_unique<qv::fx::Chain>();
    qv::fx::Context context;
    // One beat position per sample of the largest block render passes (64); holdBeat fills every
    // entry so each sample of a block reads the same beat.
    std::vector<double> beats = std::vector<double> (64, 0.0);

    // The steps run in order: parameters go into the builder before the tree is built from it, and
    // the tree exists before the live view attaches to it.
    ModChainRig (const char* order, bool liveMode)
    {
        qv::fx::addParameters (builder);
        tree = std::make_unique<SmallParameterTree> (builder);
        live.attach (tree->tree);
        // Prepared for blocks of up to 256 samples; render never passes more than 64.
        chain->prepare (fs, 256);
        chain->setLive (liveMode);
        // A rejected order string only records a test failure; the rig is still built with
        // whatever order the chain holds.
        EXPECT_TRUE (chain->orderFromString (order));
        context.sampleRate = fs;
        // The context points into this rig's own vector, so a copy of the rig would still read the
        // original's beats.
        context.beatPositions = beats.data();
    }

    // Writes into the tree's parameter, so the next feed in render picks up the new value.
    void set (int index, float value) { live.pointer (index)->store (value); }
    void holdBeat (double beat) { std::fill (beats.begin(), beats.end(), beat); }

    std::pair<std::vector<float>, std::vector<float>> render (const std::vector<float>& input)
    {
        auto left = input, right = input;
        // Blocks of 64, the last one shorter when the length is not a multiple. For example, 4800
        // samples make exactly 75 blocks.
        for (int s = 0; s < (int) left.size(); s += 64)
        {
            const int n = std::min (64, (int) left.size() - s);
            // The parameters are fed before every process call, and the host position moves on by
            // the block's length afterwards.
            chain->feed (live, n, nullptr, context);
            chain->process (left.data() + s, right.data() + s, n, context, nullptr);
            context.hostSamplePosition += n;
        }
        return { left, right };
    }
};

// Measures only the last 12000 samples (250 ms). A 24000-sample render is therefore measured from
// sample 12000 on, past the start, and inputs must be at least 12000 long.
double levelAt (const std::vector<float>& x, double frequency)
{
    const int length = 12000;
    return std::abs (testsupport::demodulate (x, fs, frequency, (int) x.size() - length, length));
}

// Each tone has amplitude 0.5, so a tone passed through unchanged measures 0.5 and the sum never
// exceeds 1.
std::vector<float> twoSines (double low, double high, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2 * M_PI * low * i / fs) + 0.5 * std::sin (2 * M_PI * high * i / fs));
    return x;
}

// A forward order, its reverse, and a shuffle, so each effect sits at a different place in each.
const char* const orders[] { "ht,tr,ch,fl,dl,rv", "rv,dl,fl,ch,tr,ht", "fl,tr,rv,ht,dl,ch" };
} // namespace

TEST (ModulationEffectsInTheChain, EachMeasuresAsAloneInAnyOrderInAndOutOfLive)
{
    for (const char* order : orders)
        for (bool liveMode : { false, true })
        {
            const auto where = std::string (order) + (liveMode ? " LIVE" : "");
            // Outside LIVE the chain looks ahead 256 + 120 = 376 samples; in LIVE it adds none.
            const int latency = liveMode ? 0 : 256 + 120;

            // Tremolo at full depth resting all cycle: silence.
            {
                ModChainRig rig (order, liveMode);
                rig.set (param::trOn, 1.0f);
                rig.set (param::trDepth, 1.0f);
                rig.set (param::trAttack, 0.0f);
                rig.set (param::trHold, 0.0f);
                rig.set (param::trDecay, 0.0f);
                const auto [l, r] = rig.render (testsupport::noiseBurst (4800));
                // The peak is taken from sample 0, so even the look-ahead stretch must be exactly
                // zero.
                EXPECT_EQ (testsupport::peakOf (l, 0, 4800), 0.0f) << where;
                EXPECT_EQ (testsupport::peakOf (r, 0, 4800), 0.0f) << where;
            }
            // Chorus at mix 0: the input, delayed by the chain's look-ahead.
            {
                ModChainRig rig (order, liveMode);
                rig.set (param::chOn, 1.0f);
                rig.set (param::chMix, 0.0f);
                const auto input = testsupport::noiseBurst (4800);
                const auto out = rig.render (input).first;
                // The first 376 output samples have no input to match outside LIVE. From there on,
                // output i must equal input i − 376 within 1e-5.
                for (int i = latency; i < 4800; ++i)
                    ASSERT_NEAR (out[(size_t) i], input[(size_t) (i - latency)], 1e-5f) << where << " " << i;
            }
            // Flanger Through-zero at the LFO's zero crossing doubles the input
            // (outside LIVE; in LIVE it plays Classic, whose shortest comb is
            // 0.1 ms: a 50 Hz sine passes nearly doubled there too).
            {
                ModChainRig rig (order, liveMode);
                rig.set (param::flOn, 1.0f);
                rig.set (param::flMode, 1.0f);
                // In LIVE the depth is zero, which leaves only the shortest comb the existing
                // comment describes.
                rig.set (param::flDepth, liveMode ? 0.0f : 1.0f);
                rig.set (param::flFeedback, 0.0f);
                rig.set (param::flMix, 1.0f);
                rig.set (param::flSync, 1.0f);
                rig.set (param::flDivision, 8.0f);
                // Sync plus a held beat fixes the LFO phase, so the comb stays put for the whole
                // render.
                rig.holdBeat (0.0);
                const auto out = rig.render (testsupport::sine (50.0, fs, 24000)).first;
                EXPECT_NEAR (levelAt (out, 50.0), 1.0, 0.01) << where;
            }
            // Harmonic tremolo Crossover at full depth at the LFO's top: the lows vanish.
            {
                ModChainRig rig (order, liveMode);
                rig.set (param::htOn, 1.0f);
                rig.set (param::htMode, 1.0f);
                rig.set (param::htDepth, 1.0f);
                rig.set (param::htSync, 1.0f);
                rig.set (param::htDivision, 8.0f);
                rig.holdBeat (0.25);
                const auto out = rig.render (twoSines (50.0, 12800.0, 24000)).first;
                // LIVE gets a sevenfold looser tolerance, 0.035 against 0.005, on both the
                // vanished lows and the 0.5 level of the untouched highs.
                EXPECT_LT (levelAt (out, 50.0), liveMode ? 0.035 : 0.005) << where;
                EXPECT_NEAR (levelAt (out, 12800.0), 0.5, liveMode ? 0.035 : 0.005) << where;
            }
        }
}

TEST (ModulationEffectsInTheChain, SwitchingEachOnAndOffWhileASinePlaysNeverSteps)
{
    // Each of the four at its default settings (the harmonic tremolo in
    // Crossover and Scan), all others off, switched on and off at odd samples.
    struct Case { int on; int extra; float extraValue; };
    // extra = −1 means no second parameter is set; the two harmonic tremolo cases set its mode to
    // 1 and 2.
    for (const auto& c : { Case { param::trOn, -1, 0 }, Case { param::chOn, -1, 0 }, Case { param::flOn, -1, 0 },
                           Case { param::htOn, param::htMode, 1.0f }, Case { param::htOn, param::htMode, 2.0f } })
        for (bool liveMode : { false, true })
        {
            ModChainRig rig ("ht,tr,ch,fl,dl,rv", liveMode);
            // With no beat positions the LFOs run free instead of holding a phase.
            rig.context.beatPositions = nullptr; // free LFOs
            if (c.extra >= 0)
                rig.set (c.extra, c.extraValue);
            const auto input = testsupport::sine (440.0, fs, 4 * 48000);
            std::vector<float> out;
            std::vector<float> block;
            for (int part = 0; part < 4; ++part)
            {
                // Parts 0 and 2 are off and parts 1 and 3 are on, so the effect switches on, off,
                // then on again.
                rig.set (c.on, part % 2 == 1 ? 1.0f : 0.0f);
                // Boundaries sit 37 samples past each second: the parts are 0–48037, 48037–96037,
                // 96037–144037 and 144037–192000. Each part is a separate render, so every switch
                // falls at 48000·k + 37, off the 64-sample grid of the whole signal.
                const int from = part * 48000 + (part > 0 ? 37 : 0), to = part == 3 ? 4 * 48000 : (part + 1) * 48000 + 37;
                block.assign (input.begin() + from, input.begin() + to);
                const auto [l, r] = rig.render (block);
                out.insert (out.end(), l.begin(), l.end());
            }
            // Compares each sample with the one before it, so start must be at least 1.
            const auto largestStep = [&] (int start, int end)
            {
                float step = 0.0f;
                for (int i = start; i < end; ++i)
                    step = std::max (step, std::abs (out[(size_t) i] - out[(size_t) i - 1]));
                return step;
            };
            // The bound is 1% above the largest step in a settled stretch with the effect off
            // (4800–48000) and with it on (52800–96000, 4800 samples after the first switch).
            const float bound = 1.01f * std::max (largestStep (4800, 48000), largestStep (52800, 96000));
            for (int edge = 1; edge < 4; ++edge)
            {
                // Each window runs from 64 samples before a switch to 4800 after it.
                const int at = edge * 48000 + 37;
                EXPECT_LE (largestStep (at - 64, at + 4800), bound) << c.on << " " << c.extraValue << (liveMode ? " LIVE" : "") << " at " << at;
            }
        }
}

} // namespace modulation_effects_chain_test

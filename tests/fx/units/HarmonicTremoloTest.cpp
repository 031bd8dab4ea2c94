#include <gtest/gtest.h>

#include "fx/units/HarmonicTremolo.h"
#include "fx/EffectRig.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <vector>

namespace harmonic_tremolo_test
{

using namespace qv::fx;

namespace
{
constexpr double fs = 48000.0;

/** The harmonic tremolo fed and run block by block as the chain does it:
    the feed runs the LFO on the live values, then process reads the phases
    N samples later (0 in LIVE). With the LFO synced to quarter notes, a
    constant beat position holds it at one phase. */
struct TremoloRig
{
    explicit TremoloRig (int mode = HarmonicTremolo::crossover, bool live = false)
    {
        rig.set (param::htOn, 1.0f);
        rig.set (param::htMode, (float) mode);
        rig.set (param::htDepth, 1.0f);
        ht.prepare (rig.preparation());
        ht.setLive (live);
    }

    void holdPhase (double phase)
    {
        rig.set (param::htSync, 1.0f);
        rig.set (param::htDivision, 8.0f); // 1/4: the phase is the beat's fraction
        held = phase;
    }

    /** Left and right outputs for the same input on both channels. */
    std::pair<std::vector<float>, std::vector<float>> run (const std::vector<float>& input)
    {
        std::vector<float> left = input, right = input;
        std::vector<double> beats ((size_t) rig.blockSize, held);
        auto& context = rig.context;
        for (int start = 0; start < (int) input.size(); start += rig.blockSize)
        {
            const int n = std::min (rig.blockSize, (int) input.size() - start);
            context.chainTime = clock;
            context.hostSamplePosition = clock;
            context.beatPositions = held >= 0.0 ? beats.data() : nullptr;
            ht.feed (rig.parameters, n, ModulationRing { &zero, 0 }, context);
            ht.process (left.data() + start, right.data() + start, n, context, rig.parameters, rig.modulation);
            clock += n;
        }
        return { left, right };
    }

    testsupport::EffectRig rig;
    HarmonicTremolo ht;
    Modulation zero;
    double held = -1.0;
    std::int64_t clock = 0;
};

std::vector<float> sum (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out (parts.begin()->size(), 0.0f);
    for (const auto& p : parts)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += p[i];
    return out;
}

double levelAt (const std::vector<float>& x, double frequency)
{
    const int length = 12000;
    return std::abs (testsupport::demodulate (x, fs, frequency, (int) x.size() - length, length));
}
} // namespace

TEST (HarmonicTremolo, OffOutsideLiveIsTheInputDelayedByExactlyN)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        TremoloRig t (mode);
        t.rig.set (param::htOn, 0.0f);
        const auto input = testsupport::noiseBurst (4800);
        const auto [left, right] = t.run (input);
        for (int i = 256; i < 4800; ++i)
            ASSERT_NEAR (left[(size_t) i], input[(size_t) (i - 256)], 1e-5f) << mode << " at " << i;
        for (int i = 0; i < 256; ++i)
            ASSERT_LT (std::abs (left[(size_t) i]), 1e-6f); // the transform's rounding only
    }
}

TEST (HarmonicTremolo, CrossoverAtFullDepthSilencesTheLowsAtTheTopOfTheLfoAndTheHighsAtTheBottom)
{
    // A 50 Hz and a 12.8 kHz sine together, four octaves either side of the
    // 800 Hz split; in LIVE the first-order split lets 6 % leak across.
    for (bool live : { false, true })
    {
        const auto input = sum ({ testsupport::sine (50.0, fs, 24000), testsupport::sine (12800.0, fs, 24000) });
        TremoloRig top (HarmonicTremolo::crossover, live), bottom (HarmonicTremolo::crossover, live);
        top.holdPhase (0.25);
        bottom.holdPhase (0.75);
        const auto [topLeft, topRight] = top.run (input);
        const auto [bottomLeft, bottomRight] = bottom.run (input);
        const double tolerance = live ? 0.035 : 0.005;
        EXPECT_LT (levelAt (topLeft, 50.0), tolerance) << live;
        EXPECT_NEAR (levelAt (topLeft, 12800.0), 0.5, tolerance) << live;
        EXPECT_NEAR (levelAt (bottomLeft, 50.0), 0.5, tolerance) << live;
        EXPECT_LT (levelAt (bottomLeft, 12800.0), tolerance) << live;
        // "90°" puts the right side a quarter cycle on: at 0.25 it is at the
        // LFO's zero crossing, both halves at half level.
        EXPECT_NEAR (levelAt (topRight, 50.0), 0.25, tolerance) << live;
        EXPECT_NEAR (levelAt (topRight, 12800.0), 0.25, tolerance) << live;
    }
}

TEST (HarmonicTremolo, ScanMovesItsDipUpThroughTheEightBands)
{
    // One sine in the middle of each band; with the LFO at phase p the band
    // half a cycle away (j = 8 p - 4) vanishes and the band at j = 8 p passes
    // whole. The three lowest bands are narrower than the transform's bins
    // at N = 256 and share some of their neighbours' dips. In LIVE the
    // first-order sections blur the bands, so there each band's sine is only
    // asked to be quieter under the dip than under the peak.
    const double centres[8] { 75, 212.1, 424.3, 848.5, 1697, 3394, 6788, 13576 };
    std::vector<float> input (24000, 0.0f);
    for (double f : centres)
        input = sum ({ input, testsupport::sine (f, fs, 24000, 0.1f) });
    for (bool live : { false, true })
    {
        std::array<std::array<double, 8>, 8> levels {}; // [phase step][band]
        for (int step = 0; step < 8; ++step)
        {
            TremoloRig t (HarmonicTremolo::scan, live);
            t.holdPhase (step / 8.0);
            const auto out = t.run (input).first;
            for (int j = 0; j < 8; ++j)
                levels[(size_t) step][(size_t) j] = levelAt (out, centres[j]);
        }
        for (int step = 0; step < 8; ++step)
        {
            const int dip = (step + 4) % 8;
            if (live)
            {
                EXPECT_LT (levels[(size_t) dip][(size_t) step], 0.8 * levels[(size_t) step][(size_t) step]) << step;
                continue;
            }
            const double tolerance = step < 3 || dip < 3 ? 0.01 : 0.002;
            EXPECT_NEAR (levels[(size_t) step][(size_t) step], 0.1, tolerance) << step;
            EXPECT_LT (levels[(size_t) step][(size_t) dip], tolerance) << step;
            for (int j = 0; j < 8; ++j)
                if (j != dip)
                {
                    EXPECT_GT (levels[(size_t) step][(size_t) j], levels[(size_t) step][(size_t) dip]) << step << " " << j;
                }
        }
    }
}

TEST (HarmonicTremolo, KeyTrackingSplitsAtTheNewestNotesHarmonic)
{
    // 440 Hz with harmonic index 1 (the second harmonic) splits at 880 Hz:
    // an octave below it is low, an octave above high, although the split
    // knob says 3 kHz (which would make both low).
    struct Case { float note; int harmonic; double low, high; };
    for (const auto& c : { Case { 440.0f, 1, 440.0, 1760.0 },
                           Case { 2000.0f, 7, 4000.0, 16000.0 },  // 16 kHz clamps to 8 kHz
                           Case { 20.0f, 0, 0.0, 1000.0 },       // 20 Hz clamps to 60 Hz
                           Case { 0.0f, 1, 1500.0, 6000.0 } })   // no note: the knob
    {
        TremoloRig t;
        t.rig.set (param::htSplit, 3000.0f);
        t.rig.set (param::htKeyTrack, 1.0f);
        t.rig.set (param::htHarmonic, (float) c.harmonic);
        t.rig.context.newestNote = c.note;
        t.holdPhase (0.25); // lows silenced
        auto input = testsupport::sine (c.high, fs, 24000);
        if (c.low > 0.0)
            input = sum ({ input, testsupport::sine (c.low, fs, 24000) });
        const auto out = t.run (input).first;
        if (c.low > 0.0)
        {
            EXPECT_LT (levelAt (out, c.low), 0.005) << c.note;
        }
        EXPECT_NEAR (levelAt (out, c.high), 0.5, 0.005) << c.note;
    }
}

TEST (HarmonicTremolo, InLiveOddEvenPassesUnchangedWhileTheVoicesMove)
{
    TremoloRig t (HarmonicTremolo::oddEven, true);
    t.rig.set (param::htRate, 4.0f);
    EXPECT_EQ (t.ht.getLatencySamples(), 0);
    const auto input = testsupport::noiseBurst (4800);
    const auto [left, right] = t.run (input);
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);

    // The feed still hands the voices a moving LFO at full depth.
    EXPECT_EQ (t.ht.getVoiceMode(), 0);
    const float* phase = t.ht.getVoicePhase();
    const float* depth = t.ht.getVoiceDepth();
    EXPECT_NEAR (phase[63] - phase[0], 63 * 4.0 / fs, 1e-5);
    EXPECT_EQ (depth[63], 1.0f);
}

TEST (HarmonicTremolo, SwitchingOffFadesTheVoicesDipOutBeforeTheirModeLetsGo)
{
    TremoloRig t (HarmonicTremolo::oddEven);
    t.run (std::vector<float> (960, 0.0f));
    EXPECT_EQ (t.ht.getVoiceDepth()[63], 1.0f);
    t.rig.set (param::htOn, 0.0f);
    t.run (std::vector<float> (64, 0.0f));
    EXPECT_EQ (t.ht.getVoiceMode(), 0);
    EXPECT_NEAR (t.ht.getVoiceDepth()[63], 1.0f - 64.0f / 960.0f, 1e-3f);
    t.run (std::vector<float> (960, 0.0f));
    EXPECT_EQ (t.ht.getVoiceMode(), -1);
}

} // namespace harmonic_tremolo_test

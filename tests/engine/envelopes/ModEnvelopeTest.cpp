/*
 * Tests for the modulation envelope, for the settings its bound parameters produce and for the
 * runner that plays one freely against the song position. Each envelope test fills a Settings,
 * either directly or through BoundParameters::settings with a tempo and optional matrix stage
 * values. It then builds the envelope through startedEnvelope and steps it with next() or
 * advance(). The stage and level it reaches are compared with hand-counted expectations or with a
 * second envelope driven another way. Sample rates of 1 kHz are used so that a time in seconds
 * times 1000 is its length in samples.
 */
#include <gtest/gtest.h>

#include "engine/envelopes/EnvelopeFreeRunner.h"
#include "engine/envelopes/ModEnvelope.h"
#include "plugin/OrvoProcessor.h"

namespace mod_envelope_test
{

namespace
{
using qv::ModEnvelope;
using Index = qv::envelope::Parameters::Index;

/** Twenty raw parameter values bound the way the processor binds the tree. */
struct BoundParameters
{
    std::array<std::atomic<float>, Index::count> raw {};
    qv::envelope::Parameters parameters;

    BoundParameters()
    {
        for (size_t i = 0; i < raw.size(); ++i)
            parameters.values[i] = &raw[i];
        // Set before any test reads the settings; StageValuesAndSyncShapeTheSettings expects it to
        // come back out as Settings::precise.
        parameters.precise = true;
    }

    // Values are stored in the parameter's own units (seconds, mode number, division index), not
    // normalised 0..1. It returns *this so a whole setup chains into one statement.
    BoundParameters& set (Index index, float value)
    {
        raw[(size_t) index].store (value);
        return *this;
    }
};

// One stretch of consecutive samples spent in a single stage, with the level the last of them
// produced.
struct StageRun
{
    ModEnvelope::Stage stage;
    int samples;
    float lastLevel;
};

/** Steps the envelope and groups the samples by the stage each sample ran
    in, releasing the note after releaseAfter samples. */
std::vector<StageRun> stageRuns (ModEnvelope& envelope, int releaseAfter, int total)
{
    std::vector<StageRun> runs;
    for (int i = 0; i < total; ++i)
    {
        // noteOff comes before the sample at index releaseAfter is stepped, so exactly
        // releaseAfter samples play with the note held.
        if (i == releaseAfter)
            envelope.noteOff();
        // The stage is read before next(), so each sample is counted under the stage it was
        // produced in, not the stage it leads into.
        const auto stage = envelope.getStage();
        const auto level = envelope.next();
        if (runs.empty() || runs.back().stage != stage)
            runs.push_back ({ stage, 0, 0.0f });
        ++runs.back().samples;
        runs.back().lastLevel = level;
    }
    return runs;
}

std::string describe (const std::vector<StageRun>& runs)
{
    // Indexed by the stage's enum value, so this order must match ModEnvelope::Stage.
    static const char* names[] = { "idle", "delay", "attack", "hold", "decay", "sustain", "release", "off" };
    std::string text;
    for (const auto& run : runs)
        text += std::string (names[run.stage]) + " " + std::to_string (run.samples) + " -> "
              + juce::String (run.lastLevel, 4).toStdString() + "; ";
    return text;
}

ModEnvelope startedEnvelope (const qv::envelope::Settings& settings, double sampleRate)
{
    ModEnvelope envelope;
    // prepare comes first so the settings are read at the rate given; setIdle puts the level at
    // rest before start(), so every test begins its attack from the idle state.
    envelope.prepare (sampleRate);
    envelope.settings = settings;
    envelope.setIdle();
    envelope.start();
    return envelope;
}
} // namespace

TEST (ModEnvelope, StageLengthsAndLevelsByMode)
{
    // Free times at 1 kHz: delay 4, attack 10, hold 5, decay 20, release 8, off 6
    // samples; synced AHDSR: attack 1/16, hold 1/32, decay 1/8, release 1/16 T.
    using S = ModEnvelope::Stage;
    struct Case
    {
        const char* name;
        int mode;
        bool synced;
        double bpm;
        float curve, attackCurve;
        bool loop;
        int releaseAfter, total;
        std::string expected;
    };
    // Worked example for ADSR at 1 kHz: attack 10 + decay 20 + sustain 10 = the 40 held samples,
    // then release 8 and idle 2 make the 50 total. For the synced cases a quarter at 120 BPM is
    // 500 samples: attack 1/16 = 125, hold 1/32 = 62.5 rounded to 63, decay 1/8 = 250, release
    // 1/16 T = 83.3 rounded to 83. Sustain fills 600 − 438 = 162. At 90 BPM the same divisions
    // give 167, 83, 333 and 111.
    const Case cases[] = {
        { "AD ignores the release", 0, false, 120, 0, 0, false, 20, 40,
          describe ({ { S::attack, 10, 1 }, { S::decay, 20, 0 }, { S::idle, 10, 0 } }) },
        { "ASR holds 1 and releases from it", 1, false, 120, 0, 0, false, 30, 45,
          describe ({ { S::attack, 10, 1 }, { S::sustain, 20, 1 }, { S::release, 8, 0 }, { S::idle, 7, 0 } }) },
        { "ADSR", 2, false, 120, 0, 0, false, 40, 50,
          describe ({ { S::attack, 10, 1 }, { S::decay, 20, 0.5f }, { S::sustain, 10, 0.5f }, { S::release, 8, 0 }, { S::idle, 2, 0 } }) },
        { "ADSR curved keeps its lengths", 2, false, 120, 1, 0.8f, false, 40, 50,
          describe ({ { S::attack, 10, 1 }, { S::decay, 20, 0.5f }, { S::sustain, 10, 0.5f }, { S::release, 8, 0 }, { S::idle, 2, 0 } }) },
        { "ADSR mirrored attack keeps its length", 2, false, 120, 0, -0.8f, false, 40, 50,
          describe ({ { S::attack, 10, 1 }, { S::decay, 20, 0.5f }, { S::sustain, 10, 0.5f }, { S::release, 8, 0 }, { S::idle, 2, 0 } }) },
        { "AHDSR", 3, false, 120, 0, 0, false, 40, 50,
          describe ({ { S::attack, 10, 1 }, { S::hold, 5, 1 }, { S::decay, 20, 0.5f }, { S::sustain, 5, 0.5f }, { S::release, 8, 0 }, { S::idle, 2, 0 } }) },
        { "DADSR", 4, false, 120, 0, 0, false, 40, 50,
          describe ({ { S::delay, 4, 0 }, { S::attack, 10, 1 }, { S::decay, 20, 0.5f }, { S::sustain, 6, 0.5f }, { S::release, 8, 0 }, { S::idle, 2, 0 } }) },
        { "Trapezoid loops while held, falls at release", 5, false, 120, 0, 0, true, 60, 90,
          describe ({ { S::attack, 10, 1 }, { S::hold, 5, 1 }, { S::decay, 20, 0 }, { S::off, 6, 0 },
                    { S::attack, 10, 1 }, { S::hold, 5, 1 }, { S::decay, 4 + 16, 0 }, { S::idle, 14, 0 } }) },
        { "Trapezoid without loop runs once while held", 5, false, 120, 0, 0, false, 80, 60,
          describe ({ { S::attack, 10, 1 }, { S::hold, 5, 1 }, { S::decay, 20, 0 }, { S::idle, 25, 0 } }) },
        { "AHDSR synced at 120 BPM", 3, true, 120, 0, 0, false, 600, 700,
          describe ({ { S::attack, 125, 1 }, { S::hold, 63, 1 }, { S::decay, 250, 0.5f }, { S::sustain, 162, 0.5f }, { S::release, 83, 0 }, { S::idle, 17, 0 } }) },
        { "AHDSR synced at 90 BPM", 3, true, 90, 0, 0, false, 600, 750,
          describe ({ { S::attack, 167, 1 }, { S::hold, 83, 1 }, { S::decay, 333, 0.5f }, { S::sustain, 17, 0.5f }, { S::release, 111, 0 }, { S::idle, 39, 0 } }) },
    };

    for (const auto& c : cases)
    {
        BoundParameters bound;
        // Division indices 3, 1, 6 and 2 are the synced lengths listed at the top of the test;
        // free times are the seconds above.
        bound.set (Index::mode, (float) c.mode)
            .set (Index::delay, 0.004f).set (Index::attack, 0.010f).set (Index::hold, 0.005f)
            .set (Index::decay, 0.020f).set (Index::sustain, 0.5f).set (Index::release, 0.008f)
            .set (Index::off, 0.006f).set (Index::curve, c.curve).set (Index::attackCurve, c.attackCurve)
            .set (Index::loop, c.loop ? 1.0f : 0.0f).set (Index::sync, c.synced ? 1.0f : 0.0f)
            .set (Index::attackDiv, 3).set (Index::holdDiv, 1).set (Index::decayDiv, 6).set (Index::releaseDiv, 2);
        auto envelope = startedEnvelope (bound.parameters.settings (c.bpm, nullptr), 1000.0);
        EXPECT_EQ (describe (stageRuns (envelope, c.releaseAfter, c.total)), c.expected) << c.name;
    }
}

TEST (ModEnvelope, CurvesBendTheSegmentsBetweenTheSameEnds)
{
    // Level at the middle of a 100-sample attack and of a 100-sample decay to 0,
    // compared with the straight line (0.5 in both cases).
    struct Case
    {
        float attackCurve, curve;
        int attackMiddleSign, decayMiddleSign; // sign of (level - 0.5)
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0, 0 },
        { 1.0f, 0.0f, +1, 0 },  // rises fast, then settles
        { -1.0f, 0.0f, -1, 0 }, // mirrored: starts slowly
        { 0.0f, 1.0f, 0, -1 },  // falls fast, then settles
    };
    for (const auto& c : cases)
    {
        qv::envelope::Settings s;
        s.mode = qv::envelope::modeAD;
        s.attack = 0.1f;
        s.decay = 0.1f;
        s.attackCurve = c.attackCurve;
        s.curve = c.curve;
        s.precise = true;
        auto envelope = startedEnvelope (s, 1000.0);
        std::vector<float> levels;
        // 220 samples cover the 100-sample attack, the 100-sample decay and 20 samples after it.
        // Sample k of the attack sits at (k + 1) / 100 on a straight line, so index 49 is 0.5 and
        // index 99 is 1.
        for (int i = 0; i < 220; ++i)
            levels.push_back (envelope.next());

        // Differences under 1e-3 count as zero, so a straight segment, which lands on 0.5 only up
        // to float rounding, reads as sign 0.
        const auto signOf = [] (float v) { return std::abs (v) < 1.0e-3f ? 0 : (v > 0 ? 1 : -1); };
        EXPECT_EQ (signOf (levels[49] - 0.5f), c.attackMiddleSign) << c.attackCurve;
        EXPECT_EQ (signOf (levels[149] - 0.5f), c.decayMiddleSign) << c.curve;
        EXPECT_FLOAT_EQ (levels[99], 1.0f);
        EXPECT_FLOAT_EQ (levels[199], 0.0f);
        for (size_t i = 1; i < 100; ++i)
            ASSERT_GE (levels[i], levels[i - 1]) << "attack must rise monotonically";
        for (size_t i = 101; i < 200; ++i)
            ASSERT_LE (levels[i], levels[i - 1]) << "decay must fall monotonically";
    }
}

TEST (ModEnvelope, LinearDecayStepsTowardAMovedSustain)
{
    // ADSR with a 100-sample decay toward 0.2; after 30 decay samples the
    // sustain moves. The level must settle on the new sustain either way.
    struct Case
    {
        float newSustain;
        int mostSamples;
    };
    // After 30 decay samples toward 0.2 the level stands at 1 − 30 × 0.8 / 100 = 0.76. So the 0.76
    // case moves the sustain onto the current level and must settle within 10 samples. 0.9 and 1.0
    // lie above the level, making the decay rise, and 0.0 below it.
    const Case cases[] = { { 0.9f, 110 }, { 1.0f, 110 }, { 0.0f, 110 }, { 0.76f, 10 } };
    for (const auto& c : cases)
    {
        qv::envelope::Settings s;
        s.mode = qv::envelope::modeADSR;
        s.attack = 0.0f;
        s.decay = 0.1f;
        s.sustain = 0.2f;
        s.precise = true;
        auto envelope = startedEnvelope (s, 1000.0);
        // One sample for the zero attack, then 30 of decay.
        for (int i = 0; i < 31; ++i)
            envelope.next();
        ASSERT_EQ (envelope.getStage(), ModEnvelope::decay);
        const auto levelWhenMoved = envelope.getLevel();

        envelope.settings.sustain = c.newSustain;
        int samples = 0;
        float lowest = levelWhenMoved, highest = levelWhenMoved;
        // The 1000-sample cap ends the loop if the decay never hands over to sustain, letting the
        // stage expectation below fail instead of hanging.
        while (envelope.getStage() == ModEnvelope::decay && samples < 1000)
        {
            const auto level = envelope.next();
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
            ++samples;
        }
        EXPECT_EQ (envelope.getStage(), ModEnvelope::sustain) << c.newSustain;
        EXPECT_LE (samples, c.mostSamples) << c.newSustain;
        // The first sustain sample must equal the new sustain exactly, not merely come near it.
        EXPECT_FLOAT_EQ (envelope.next(), c.newSustain);
        // The level may only travel between where it stood and the new sustain: no overshoot past
        // either end in either direction.
        EXPECT_GE (lowest, std::min (levelWhenMoved, c.newSustain) - 1.0e-6f) << c.newSustain;
        EXPECT_LE (highest, std::max (levelWhenMoved, c.newSustain) + 1.0e-6f) << c.newSustain;
    }
}

TEST (ModEnvelope, LinearDecayFollowsAChangedDecayTime)
{
    // A 100-sample fall from 1 to 0; after 30 samples the decay time changes
    // and the remaining 0.7 falls at the new full-scale slope.
    struct Case
    {
        float newDecay;
        int expectedSamples;
    };
    // The remaining 0.7 takes 0.7 of the new full-scale time: 0.2 s is 200 samples, so 140; 0.05 s
    // gives 35; a decay of 0 finishes in one sample.
    const Case cases[] = { { 0.1f, 70 }, { 0.2f, 140 }, { 0.05f, 35 }, { 0.0f, 1 } };
    for (const auto& c : cases)
    {
        qv::envelope::Settings s;
        s.mode = qv::envelope::modeADSR;
        s.decay = 0.1f;
        s.sustain = 0.0f;
        s.precise = true;
        auto envelope = startedEnvelope (s, 1000.0);
        envelope.next(); // the attack of 0 seconds
        for (int i = 0; i < 30; ++i)
            envelope.next();
        ASSERT_EQ (envelope.getStage(), ModEnvelope::decay);
        ASSERT_NEAR (envelope.getLevel(), 0.7f, 1.0e-5f);

        envelope.settings.decay = c.newDecay;
        int samples = 0;
        while (envelope.getStage() == ModEnvelope::decay && samples < 1000)
        {
            envelope.next();
            ++samples;
        }
        // One sample either way is allowed for how the last partial step rounds.
        EXPECT_NEAR (samples, c.expectedSamples, 1) << "decay " << c.newDecay;
        EXPECT_EQ (envelope.getStage(), ModEnvelope::sustain) << "decay " << c.newDecay;
    }
}

TEST (ModEnvelope, EdgeCases)
{
    qv::envelope::Settings s;
    s.mode = qv::envelope::modeADSR;
    s.attack = 0.0f;
    s.decay = 0.1f;
    s.sustain = 0.6f;
    s.release = 0.05f;
    s.precise = true;

    // Attack 0 without a curve reaches 1 on the first sample.
    auto envelope = startedEnvelope (s, 1000.0);
    EXPECT_EQ (envelope.next(), 1.0f);

    // A retrigger rises from where the level stands.
    s.attack = 0.1f;
    // 300 samples cover the 100-sample attack and the 100-sample decay to 0.6, leaving the
    // envelope in sustain.
    envelope = startedEnvelope (s, 1000.0);
    for (int i = 0; i < 300; ++i)
        envelope.next();
    ASSERT_FLOAT_EQ (envelope.getLevel(), 0.6f);
    envelope.start();
    const auto first = envelope.next();
    // The attack keeps its full-scale slope of 0.01 per sample from 0.6, so the first sample is
    // 0.61 and reaching 1 takes (1 − 0.6) / 0.01 = 40 samples.
    EXPECT_NEAR (first, 0.61f, 1.0e-6f);
    int attackSamples = 1;
    while (envelope.getStage() == ModEnvelope::attack)
    {
        envelope.next();
        ++attackSamples;
    }
    EXPECT_EQ (attackSamples, 40);

    // A ten-second precise attack at 192 kHz is a straight line that lands on 1
    // at its last sample.
    s.attack = 10.0f;
    envelope = startedEnvelope (s, 192000.0);
    // Ten seconds at 192 kHz is 1,920,000 samples. After 959,999 of them the level is 959,999 /
    // 1,920,000, within 1e-6 of 0.5.
    envelope.advance (960000 - 1);
    EXPECT_NEAR (envelope.getLevel(), 0.5f, 1.0e-6f);
    // This makes 1,919,999 samples, one short of the attack's length, so the next sample is the
    // one that must produce exactly 1 and move to decay.
    envelope.advance (960000);
    EXPECT_EQ (envelope.getStage(), ModEnvelope::attack);
    EXPECT_EQ (envelope.next(), 1.0f);
    EXPECT_EQ (envelope.getStage(), ModEnvelope::decay);
}

TEST (ModEnvelope, AdvancingStepsExactlyAsSampleBySample)
{
    // A voice steps its envelopes in runs between control ticks; every shape,
    // straight or curved, precise or not, must land on the very bits that
    // stepping one sample at a time gives, through a release and a sustain
    // moved mid-decay.
    constexpr int runs[] = { 1, 16, 5, 64, 3, 37, 16, 2, 120, 16, 7, 300 };
    // At 48 kHz the same stages last 48 times as many samples, in runs as long.
    for (const int scale : { 1, 48 })
        for (int mode = qv::envelope::modeAD; mode <= qv::envelope::modeTrapezoid; ++mode)
            for (const bool precise : { true, false })
                for (const float curve : { 0.0f, 0.6f })
                    for (const float attackCurve : { 0.0f, -0.4f })
                    {
                        qv::envelope::Settings s;
                        s.mode = mode;
                        s.delay = 0.013f;
                        s.attack = 0.021f;
                        s.hold = 0.017f;
                        s.decay = 0.033f;
                        s.sustain = 0.4f;
                        s.release = 0.027f;
                        s.off = 0.011f;
                        s.curve = curve;
                        s.attackCurve = attackCurve;
                        s.loop = true;
                        s.precise = precise;
                        auto stepped = startedEnvelope (s, 1000.0 * scale);
                        auto advanced = startedEnvelope (s, 1000.0 * scale);
                        int done = 0;
                        for (size_t r = 0; r < std::size (runs); ++r)
                        {
                            const int run = runs[r] * scale;
                            for (int i = 0; i < run; ++i)
                                stepped.next();
                            advanced.advance (run);
                            done += run;
                            const auto where = std::to_string (scale) + " kHz, mode " + std::to_string (mode) + (precise ? " precise" : "") + " curve "
                                               + std::to_string (curve) + " attack curve " + std::to_string (attackCurve)
                                               + " after " + std::to_string (done);
                            // ASSERT_EQ on floats demands identical bits, not closeness.
                            ASSERT_EQ (advanced.getLevel(), stepped.getLevel()) << where;
                            ASSERT_EQ (advanced.getStage(), stepped.getStage()) << where;
                            // The changes come after the check of a run, so the next run is the
                            // first to step with them, in both envelopes alike.
                            if (r == 4)
                                stepped.settings.sustain = advanced.settings.sustain = 0.7f;
                            if (r == 8)
                            {
                                stepped.noteOff();
                                advanced.noteOff();
                            }
                        }
                        // What the runs left behind steps on alike.
                        for (int i = 0; i < 100 * scale; ++i)
                            ASSERT_EQ (advanced.next(), stepped.next()) << "mode " << mode << " step " << i;
                    }
}

TEST (EnvelopeParameters, StageValuesAndSyncShapeTheSettings)
{
    BoundParameters bound;
    bound.set (Index::mode, 9.0f).set (Index::attack, 0.2f).set (Index::sustain, 0.7f).set (Index::release, 0.3f);

    // A matrix value of 0.25 doubles the attack and −0.25 halves the release from 0.3 to 0.15,
    // while the sustain ends at its ceiling of 1 from 0.7.
    const float stageValues[7] = { 0.0f, 0.25f, 0.0f, 0.0f, 0.5f, -0.25f, 0.0f };
    auto s = bound.parameters.settings (120.0, stageValues);
    EXPECT_EQ (s.mode, qv::envelope::modeTrapezoid) << "out-of-range modes clamp";
    EXPECT_FLOAT_EQ (s.attack, 0.4f) << "a matrix value of 0.25 doubles the attack";
    EXPECT_FLOAT_EQ (s.release, 0.15f);
    EXPECT_FLOAT_EQ (s.sustain, 1.0f);
    EXPECT_TRUE (s.precise);

    // Division index 9 is a quarter, 0.5 s at 120 BPM. Index 40 clamps to 32 bars, 32 × 4 × 0.5 =
    // 64 s, and at 0 BPM, counted as 1, the quarter becomes 60 s.
    bound.set (Index::sync, 1.0f).set (Index::attackDiv, 9.0f).set (Index::decayDiv, 40.0f);
    s = bound.parameters.settings (120.0, nullptr);
    EXPECT_FLOAT_EQ (s.attack, 0.5f) << "a synced quarter at 120 BPM";
    EXPECT_FLOAT_EQ (s.decay, 64.0f) << "division indices clamp to 32 bars";
    EXPECT_FLOAT_EQ (bound.parameters.settings (0.0, nullptr).attack, 60.0f) << "tempo below 1 BPM counts as 1";

    EXPECT_FALSE (s.free);
    bound.set (Index::trigger, 1.0f);
    s = bound.parameters.settings (120.0, nullptr);
    EXPECT_TRUE (s.free);
    // The loop parameter is still 0 here, so looping comes from the free trigger alone.
    EXPECT_TRUE (s.loop) << "a free Trapezoid always loops";
}

TEST (EnvelopeFreeRunner, FreeTrapezoidLoopsAndIgnoresTheRelease)
{
    BoundParameters bound;
    // At 1 kHz one pass lasts 10 + 5 + 10 + 5 = 30 samples. The loop parameter is 0, but a free
    // Trapezoid loops anyway.
    bound.set (Index::mode, 5).set (Index::attack, 0.01f).set (Index::hold, 0.005f).set (Index::decay, 0.01f)
        .set (Index::off, 0.005f).set (Index::loop, 0.0f).set (Index::trigger, 1.0f);
    qv::envelope::FreeRunner runner;
    runner.prepare (1000.0);
    runner.advance (bound.parameters, 120.0, 1);
    ASSERT_TRUE (runner.isRunning());

    // The follower is a copy of the runner's envelope with the note released. Matching the runner
    // 95 samples later shows the free envelope keeps looping through a release.
    auto follower = runner.getEnvelope();
    follower.noteOff();
    runner.advance (bound.parameters, 120.0, 95);
    follower.advance (95);
    EXPECT_EQ (follower.getStage(), runner.getEnvelope().getStage());
    EXPECT_EQ (follower.getLevel(), runner.getEnvelope().getLevel());
    // 1 + 95 = 96 samples = 3 × 30 + 6, so the runner is 7 samples into its fourth attack.
    EXPECT_EQ (runner.getEnvelope().getStage(), ModEnvelope::attack) << "fourth loop, sample 7";

    bound.set (Index::trigger, 0.0f);
    runner.advance (bound.parameters, 120.0, 1);
    // Clearing the trigger stops the runner at its next advance.
    EXPECT_FALSE (runner.isRunning());
}

TEST (EnvelopeFreeRunner, PlacingALoopWithNoLengthStopsTheRunner)
{
    struct Case
    {
        const char* name;
        float attack, hold, decay, off;
        bool runs;
    };
    // At 1 kHz a stage shorter than half a millisecond rounds to no sample.
    const Case cases[] = {
        { "every stage zero", 0.0f, 0.0f, 0.0f, 0.0f, false },
        { "every stage rounds to zero", 0.0004f, 0.0f, 0.0004f, 0.0001f, false },
        { "one sample of attack is a loop", 0.001f, 0.0f, 0.0f, 0.0f, true },
        { "one sample of off is a loop", 0.0f, 0.0f, 0.0f, 0.001f, true },
    };
    for (const auto& c : cases)
    {
        BoundParameters bound;
        bound.set (Index::mode, 5).set (Index::attack, c.attack).set (Index::hold, c.hold)
            .set (Index::decay, c.decay).set (Index::off, c.off).set (Index::trigger, 1.0f);
        qv::envelope::FreeRunner runner;
        runner.prepare (1000.0);
        // Each position is tried on the same runner, so placing must decide from the settings
        // alone, whatever the runner held before.
        for (const std::int64_t position : { 0, 1, 12345 })
        {
            runner.placeAt (bound.parameters, 120.0, position);
            EXPECT_EQ (runner.isRunning(), c.runs) << c.name << " placed at " << position;
        }
    }
}

TEST (EnvelopeFreeRunner, PlaceAtMatchesSteppingSampleBySample)
{
    struct Case
    {
        const char* name;
        double sampleRate, bpm;
        float attack, hold, decay, off, attackCurve, curve;
        bool synced;
        std::vector<std::int64_t> positions;
    };
    // Synced: attack 32 bars, on "0", decay 8 bars, off 1/16 at 120 BPM: a loop
    // of 3 072 000 + 1 + 768 000 + 6 000 samples at 48 kHz.
    const std::int64_t longLoop = 3072000 + 1 + 768000 + 6000;
    const Case cases[] = {
        { "linear, zero on and off", 48000, 120, 0.01f, 0.0f, 0.02f, 0.0f, 0, 0, false,
          { -5, 0, 1, 479, 480, 481, 1441, 10 * 1442 + 7 } },
        { "curved", 48000, 120, 0.013f, 0.004f, 0.021f, 0.007f, 0.7f, 0.5f, false,
          { 3, 623, 624, 700, 1800, 2129, 2162, 5 * 2162 + 1000 } },
        { "mirrored attack", 44100, 120, 0.02f, 0.001f, 0.005f, 0.002f, -0.6f, 0, false,
          { 1, 500, 882, 950, 1200, 1250 } },
        { "long synced loop", 48000, 120, 0, 0, 0, 0, 0, 0, true,
          { 1000000, 3071999, 3072000, 3072001, 3500000, 3840001, 3843000, longLoop + 3500000 } },
        { "long synced loop, curved", 48000, 120, 0, 0, 0, 0, 0.4f, 1.0f, true,
          { 2000000, 3072001, 3300000, 3845999 } },
    };

    for (const auto& c : cases)
    {
        BoundParameters bound;
        bound.set (Index::mode, 5).set (Index::attack, c.attack).set (Index::hold, c.hold).set (Index::decay, c.decay)
            .set (Index::off, c.off).set (Index::attackCurve, c.attackCurve).set (Index::curve, c.curve)
            .set (Index::trigger, 1.0f).set (Index::sync, c.synced ? 1.0f : 0.0f)
            .set (Index::attackDiv, 19).set (Index::holdDiv, 0).set (Index::decayDiv, 17).set (Index::offDiv, 3);

        qv::envelope::FreeRunner stepped;
        stepped.prepare (c.sampleRate);
        stepped.placeAt (bound.parameters, c.bpm, 0);
        std::int64_t steppedTo = 0;

        for (const auto position : c.positions)
        {
            // A negative position is stepped as 0, so placing before the start must match the
            // state at 0.
            const auto target = std::max<std::int64_t> (position, 0);
            ASSERT_GE (target, steppedTo) << "positions must rise";
            while (steppedTo < target)
            {
                // advance takes an int, so long targets are stepped in chunks of at most 2^20
                // samples.
                const auto chunk = (int) std::min<std::int64_t> (target - steppedTo, 1 << 20);
                stepped.advance (bound.parameters, c.bpm, chunk);
                steppedTo += chunk;
            }

            qv::envelope::FreeRunner placed;
            placed.prepare (c.sampleRate);
            placed.placeAt (bound.parameters, c.bpm, position);
            // Copies, so stepping them on for 64 samples leaves the stepped runner at its position
            // for the next, larger target.
            auto a = stepped.getEnvelope();
            auto b = placed.getEnvelope();
            for (int i = 0; i < 64; ++i)
            {
                ASSERT_EQ (a.getStage(), b.getStage()) << c.name << " at " << position << " + " << i;
                // Near rather than equal: placing computes the level at a position directly, while
                // stepping accumulates it sample by sample.
                ASSERT_NEAR (a.getLevel(), b.getLevel(), 1.0e-6f) << c.name << " at " << position << " + " << i;
                a.next();
                b.next();
            }
        }
    }
}

TEST (EnvelopeParameters, AttachBindsEveryIdOfTheLayout)
{
    OrvoProcessor processor;
    for (int index = 0; index < 4; ++index)
    {
        qv::envelope::Parameters bound;
        // Every suffix must resolve to a tree parameter for each of the four envelopes, and the
        // defaults must give a looping Trapezoid with a 0.5 s attack at 120 BPM.
        bound.attach (processor.parameters, index);
        for (size_t i = 0; i < bound.values.size(); ++i)
            EXPECT_NE (bound.values[i], nullptr) << "env" << index + 1 << qv::envelope::Parameters::suffixes[i];
        const auto s = bound.settings (120.0, nullptr);
        EXPECT_EQ (s.mode, qv::envelope::modeTrapezoid);
        EXPECT_FLOAT_EQ (s.attack, 0.5f);
        EXPECT_TRUE (s.loop);
    }
}

} // namespace mod_envelope_test

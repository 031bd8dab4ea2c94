/*
 * Checks the envelope page's shape builder. For every envelope mode, sync setting, loop switch and
 * trigger choice, shapes::modulationEnvelope must give the expected stage names, kinds, times,
 * labels and levels, and name the parameters each stage edits. Values go in through ExactTree,
 * which sets a parameter and then restores its exact value, so labels are checked against the
 * numbers as typed. Each stageTimes row holds distinct seconds and a distinct division, and
 * timesOf maps a stage name back to its row, so a stage reading another stage's parameter fails.
 * The last two tests pin shapes::timing: free-time labels, and the twenty synced lengths at
 * several tempos.
 */
#include "ui/EditorKit.h"

#include "params/ExactValues.h"

#include "ui/pages/envelope/EnvelopeShapes.h"

#include <gtest/gtest.h>

#include <map>

namespace envelope_shapes_test
{

namespace
{
using ui::EnvelopeShape;
namespace shapes = ui::envelopeShapes;

// The whole tree at its exact defaults; values set exactly, as a saved state
// restores them, so labels see the very numbers a musician typed.
struct ExactTree : uirig::InstrumentTree
{
    // Every parameter the tests leave alone starts from its exact default, so results do not
    // depend on earlier tests.
    ExactTree() { qv::params::writeExactDefaults (tree); }

    void set (const juce::String& id, float real)
    {
        InstrumentTree::set (id, real);
        // The exact value is restored after the base set, so it is the value that stays in the
        // tree and that labels read back.
        qv::params::restoreExactValue (tree, id, real);
    }
    // n is zero-based: n = 2 with suffix "attack" gives "env3attack".
    void setEnv (int n, const juce::String& suffix, float real) { set ("env" + juce::String (n + 1) + suffix, real); }
    juce::RangedAudioParameter* parameter (const juce::String& id) { return tree.getParameter (id); }
};

// Every stage time differs, so a stage that reads the wrong parameter shows.
struct StageTimes
{
    const char* suffix;
    float seconds;
    int division;
    double beats; // of that division
};
// Row order must match the indices in timesOf's bySuffix map. Each division is an index into
// divisionNames, and the last test checks these: 3 is "1/16", 9 is "1/4", 14 is "1 bar".
const StageTimes stageTimes[] = {
    { "delay", 0.1f, 3, 0.25 },     // 1/16
    { "attack", 0.25f, 9, 1.0 },    // 1/4
    { "hold", 0.3f, 6, 0.5 },       // 1/8
    { "decay", 1.2f, 14, 4.0 },     // 1 bar
    { "release", 2.0f, 5, 1.0 / 3.0 }, // 1/8 T
    { "off", 0.7f, 0, 0.0 },        // 0
};
constexpr float sustainLevel = 0.6f;
constexpr float curveAmount = 0.35f;
constexpr float attackCurve = -0.4f;
constexpr double bpm = 120.0;

const StageTimes& timesOf (const juce::String& stageName)
{
    // "ON" reuses the hold row, so the looping mode's flat stage is expected to read the hold
    // parameters ("env3hold" or "env3holdDiv"). An unknown stage name makes at() throw
    // std::out_of_range, which fails the test.
    static const std::map<juce::String, int> bySuffix { { "DL", 0 }, { "A", 1 }, { "H", 2 }, { "ON", 2 },
                                                         { "D", 3 }, { "R", 4 }, { "OFF", 5 } };
    return stageTimes[bySuffix.at (stageName)];
}

struct Expected
{
    // Stage names are joined by single spaces, and kinds has one letter per stage in the same
    // order.
    const char* names;
    const char* kinds; // r ramp, f flat, s sustain
    // releaseIndex and loopStart are -1 when the shape has no release stage or no loop.
    int releaseIndex;
    int loopStart;
    // True when the release stage shows the decay's time and has no time parameter of its own.
    bool indicative;
};

// Modes 0 to 4 ignore loop and trigger. Any other mode is the looping one, where free trigger wins
// over loop: loop on with free trigger still gives "A ON D OFF" and no release.
Expected expectedFor (int mode, bool loop, bool freeTrigger)
{
    switch (mode)
    {
        case 0: return { "A D", "rr", -1, -1, false };
        case 1: return { "A S R", "rsr", 2, -1, false };
        case 2: return { "A D S R", "rrsr", 3, -1, false };
        case 3: return { "A H D S R", "rfrsr", 4, -1, false };
        case 4: return { "DL A D S R", "frrsr", 4, -1, false };
        default: break;
    }
    if (freeTrigger)
        return { "A ON D OFF", "rfrf", -1, 0, false };
    if (loop)
        return { "A ON D OFF R", "rfrfr", 4, 0, true };
    return { "A ON D", "rfr", -1, -1, false };
}

class EnvelopeShapeTable : public ::testing::Test
{
protected:
    static constexpr int n = 2; // ENV 3: ids "env3..."

    void SetUp() override
    {
        // Both the seconds and the division are written for every stage, so the same setup serves
        // the free and the synced cases.
        for (const auto& t : stageTimes)
        {
            rig.setEnv (n, t.suffix, t.seconds);
            rig.setEnv (n, juce::String (t.suffix) + "Div", (float) t.division);
        }
        rig.setEnv (n, "sustain", sustainLevel);
        rig.setEnv (n, "curve", curveAmount);
        rig.setEnv (n, "attackCurve", attackCurve);
    }

    juce::String id (const juce::String& suffix) const { return "env" + juce::String (n + 1) + suffix; }

    ExactTree rig;
};

// 6 modes × 2 sync × 2 loop × 2 trigger settings give 48 combinations. The cases counter proves
// that every nested loop ran.
TEST_F (EnvelopeShapeTable, EveryModeFreeAndSyncedLoopingAndTriggered)
{
    int cases = 0;
    for (int mode = 0; mode < 6; ++mode)
        for (bool synced : { false, true })
            for (bool loop : { false, true })
                for (bool freeTrigger : { false, true })
                {
                    // Each combination rewrites all four switches, so nothing carries over from
                    // the previous one.
                    rig.setEnv (n, "mode", (float) mode);
                    rig.setEnv (n, "sync", synced ? 1.0f : 0.0f);
                    rig.setEnv (n, "loop", loop ? 1.0f : 0.0f);
                    rig.setEnv (n, "trigger", freeTrigger ? 1.0f : 0.0f);
                    const auto shape = shapes::modulationEnvelope (rig.tree, n, bpm);
                    const auto expected = expectedFor (mode, loop, freeTrigger);
                    SCOPED_TRACE ("mode " + std::to_string (mode) + (synced ? " sync" : " free")
                                  + (loop ? " loop" : "") + (freeTrigger ? " trigger Free" : " trigger Key"));
                    ++cases;

                    juce::StringArray names;
                    juce::String kinds;
                    for (const auto& s : shape.stages)
                    {
                        names.add (s.name);
                        kinds << (s.kind == EnvelopeShape::Stage::ramp ? "r" : s.kind == EnvelopeShape::Stage::flat ? "f" : "s");
                    }
                    EXPECT_EQ (names.joinIntoString (" "), juce::String (expected.names));
                    EXPECT_EQ (kinds, juce::String (expected.kinds));
                    EXPECT_EQ (shape.releaseIndex, expected.releaseIndex);
                    EXPECT_EQ (shape.loopStart, expected.loopStart);
                    EXPECT_EQ (shape.indicativeRelease, expected.indicative);
                    EXPECT_EQ (shape.startLevel, 0.0f);
                    EXPECT_EQ (shape.curveAmount, curveAmount);

                    // Only modes 2 to 4 have a sustain level parameter. Mode 1's sustain holds at
                    // 1.0 and names no level parameter.
                    const bool hasSustainLevel = mode >= 2 && mode <= 4;
                    for (size_t k = 0; k < shape.stages.size(); ++k)
                    {
                        const auto& s = shape.stages[k];
                        SCOPED_TRACE ("stage " + s.name.toStdString());
                        // Only the looping key-triggered mode has an indicative release, and there
                        // it sits at index 4.
                        const bool isIndicativeRelease = expected.indicative && (int) k == shape.releaseIndex;

                        if (s.kind == EnvelopeShape::Stage::sustain)
                        {
                            EXPECT_EQ (s.seconds, 0.0f);
                            EXPECT_TRUE (s.timeLabel.isEmpty());
                            EXPECT_EQ (s.timeParameter, nullptr);
                            EXPECT_EQ (s.level, hasSustainLevel ? sustainLevel : 1.0f);
                            EXPECT_EQ (s.levelParameter, hasSustainLevel ? rig.parameter (id ("sustain")) : nullptr);
                        }
                        else
                        {
                            const auto& t = timesOf (s.name);
                            // The Trapezoid's release falls over the decay's time.
                            const auto& source = isIndicativeRelease ? timesOf ("D") : t;
                            // Synced time is beats × 60 / bpm: decay's 4 beats at 120 BPM give 2.0
                            // s, and attack's 1 beat gives 0.5 s. Free time is the stored seconds.
                            const auto expectedSeconds = synced ? (float) (source.beats * 60.0 / bpm) : source.seconds;
                            EXPECT_FLOAT_EQ (s.seconds, expectedSeconds);
                            EXPECT_EQ (s.timeLabel, synced ? shapes::divisionNames()[source.division]
                                                           : shapes::secondsLabel (source.seconds));
                            // The id comes from the stage's own row t, not from source. It only
                            // matters when the time parameter is expected, which is never the case
                            // for the indicative release.
                            const auto timeId = id (juce::String (t.suffix) + (synced ? "Div" : ""));
                            EXPECT_EQ (s.timeParameter, isIndicativeRelease ? nullptr : rig.parameter (timeId));
                            EXPECT_EQ (s.levelParameter, nullptr);
                        }

                        // R, DL and OFF end at 0. D ends at 0 in modes 0 and 5, which have no
                        // sustain level, and at sustainLevel otherwise. A, H and ON end at 1.0.
                        const bool falls = s.name == "R" || s.name == "DL" || s.name == "OFF"
                                           || (s.name == "D" && ! hasSustainLevel);
                        if (s.kind != EnvelopeShape::Stage::sustain)
                        {
                            EXPECT_EQ (s.level, falls ? 0.0f : s.name == "D" ? sustainLevel : 1.0f);
                        }

                        // Only the attack stage carries a curve and a curve parameter.
                        EXPECT_EQ (s.curve.has_value(), s.name == "A");
                        EXPECT_EQ (s.curveParameter, s.name == "A" ? rig.parameter (id ("attackCurve")) : nullptr);
                        if (s.curve.has_value())
                        {
                            EXPECT_FLOAT_EQ (*s.curve, attackCurve);
                        }
                    }
                }
    EXPECT_EQ (cases, 48);
}

TEST_F (EnvelopeShapeTable, FreeAdsrReadsItsOwnEnvelope)
{
    // The same mode on two envelopes with different times: each shape reads
    // only its own ids.
    rig.setEnv (n, "mode", 2.0f);
    // ENV 1 gets the same mode but a different attack: 0.04 s labels "40 ms", while ENV 3 keeps
    // 0.25 s, which labels "250 ms".
    rig.setEnv (0, "mode", 2.0f);
    rig.setEnv (0, "attack", 0.04f);
    const auto mine = shapes::modulationEnvelope (rig.tree, n, bpm);
    const auto other = shapes::modulationEnvelope (rig.tree, 0, bpm);
    EXPECT_EQ (mine.stages[0].timeLabel, "250 ms");
    EXPECT_EQ (other.stages[0].timeLabel, "40 ms");
    EXPECT_EQ (other.stages[0].timeParameter, rig.parameter ("env1attack"));
    EXPECT_NE (mine, other);
    // Building twice from an unchanged tree gives equal shapes.
    EXPECT_EQ (mine, shapes::modulationEnvelope (rig.tree, n, bpm));
}

TEST (EnvelopeShapeTiming, FreeLabelsRoundThousandthsToEvenAndSwitchToSecondsAtOne)
{
    const struct
    {
        float seconds;
        const char* label;
    } cases[] = {
        { 0.0025f, "2 ms" },    // exactly 2.5 thousandths in single precision: the even neighbour
        { 0.0035f, "4 ms" },
        { 0.001f, "1 ms" },
        { 0.25f, "250 ms" },
        { 0.9995f, "1000 ms" }, // rounds up to a thousand, still below a second
        { 0.9999f, "1000 ms" },
        { 1.0f, "1.00 s" },
        { 1.2f, "1.20 s" },
        { 9.5f, "9.50 s" },
    };
    ExactTree rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        rig.set ("env1release", c.seconds);
        // With sync off, timing reads the seconds parameter and returns the stored value exactly,
        // along with that parameter.
        const auto t = shapes::timing (rig.tree, "env1release", "env1releaseDiv", false, 120.0);
        EXPECT_EQ (t.label, c.label);
        EXPECT_EQ (t.seconds, c.seconds);
        EXPECT_EQ (t.parameter, rig.parameter ("env1release"));
    }
    // Zero still labels in milliseconds, and 12.5 s keeps two decimals.
    EXPECT_EQ (shapes::secondsLabel (0.0f), "0 ms");
    EXPECT_EQ (shapes::secondsLabel (12.5f), "12.50 s");
}

TEST (EnvelopeShapeTiming, TheTwentySyncedLengthsAtATempoAndWithoutOne)
{
    const struct
    {
        const char* name;
        double beats;
    } lengths[] = {
        { "0", 0.0 },          { "1/32", 0.125 },    { "1/16 T", 1.0 / 6.0 }, { "1/16", 0.25 },
        { "1/16 D", 0.375 },   { "1/8 T", 1.0 / 3.0 }, { "1/8", 0.5 },       { "1/8 D", 0.75 },
        { "1/4 T", 2.0 / 3.0 }, { "1/4", 1.0 },       { "1/4 D", 1.5 },      { "1/2 T", 4.0 / 3.0 },
        { "1/2", 2.0 },        { "1/2 D", 3.0 },     { "1 bar", 4.0 },      { "2 bars", 8.0 },
        { "4 bars", 16.0 },    { "8 bars", 32.0 },   { "16 bars", 64.0 },   { "32 bars", 128.0 },
    };
    ExactTree rig;
    // The division parameter must be a choice parameter whose twenty entries match divisionNames
    // in the same order.
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (rig.parameter ("env2attackDiv"));
    ASSERT_NE (division, nullptr);
    ASSERT_EQ (division->choices.size(), 20);
    ASSERT_EQ (shapes::divisionNames().size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (lengths[i].name);
        EXPECT_EQ (shapes::divisionNames()[i], lengths[i].name);
        EXPECT_EQ (division->choices[i], lengths[i].name);
        EXPECT_EQ (shapes::divisionBeats()[(size_t) i], lengths[i].beats);

        // The choice is set by its index.
        rig.set ("env2attackDiv", (float) i);
        // 120 BPM: half a second a beat; a tempo not yet known (0) counts as 1 BPM.
        for (const auto& [tempo, secondsPerBeat] : { std::pair { 120.0, 0.5 }, { 0.0, 60.0 }, { -5.0, 60.0 }, { 1.0, 60.0 } })
        {
            const auto t = shapes::timing (rig.tree, "env2attack", "env2attackDiv", true, tempo);
            // The comparison is exact: the product is taken in double and then cast, e.g. "1/8 T"
            // at 120 BPM gives 1/3 × 0.5 = 1/6 s. A tempo of 0 or -5 behaves like 1 BPM, which is
            // 60 s a beat.
            EXPECT_EQ (t.seconds, (float) (lengths[i].beats * secondsPerBeat));
            EXPECT_EQ (t.label, lengths[i].name);
            // A synced timing points at the division parameter, not the seconds one.
            EXPECT_EQ (t.parameter, rig.parameter ("env2attackDiv"));
        }
    }

    // The cases a musician checks by ear.
    const struct
    {
        int index;
        float at120, atZero;
    } heard[] = { { 9, 0.5f, 60.0f }, { 14, 2.0f, 240.0f }, { 5, 1.0f / 6.0f, 20.0f }, { 0, 0.0f, 0.0f } };
    // Index 14 is "1 bar", 4 beats: 2 s at 120 BPM and 240 s with no tempo. Index 0 gives 0 s at
    // any tempo.
    for (const auto& h : heard)
    {
        rig.set ("env2attackDiv", (float) h.index);
        EXPECT_FLOAT_EQ (shapes::timing (rig.tree, "env2attack", "env2attackDiv", true, 120.0).seconds, h.at120);
        EXPECT_FLOAT_EQ (shapes::timing (rig.tree, "env2attack", "env2attackDiv", true, 0.0).seconds, h.atZero);
    }
}
} // namespace

} // namespace envelope_shapes_test

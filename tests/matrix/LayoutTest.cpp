/*
 * Checks the modulation matrix layout that strings::makeMatrixLayout builds. It covers the order
 * of its 22 source rows and 81 destination columns, the texts, apply kinds and knobs of sample
 * columns, the split into four pages, the knob display formulas, which cells are blocked, the one
 * default pin, and envelope-mode dimming. Most tests read one shared layout through layout(). The
 * dimming test makes its own layout, attaches it to a small processor holding only the four
 * envelope mode parameters, and reads isDimmed and dimmingKey after setting modes.
 */
#include <gtest/gtest.h>

#include "matrix/EnvelopeDimming.h"
#include "matrix/FamilyTables.h"
#include "matrix/MatrixTables.h"
#include "matrix/PinState.h"
#include "support/BareProcessor.h"

namespace layout_test
{

namespace
{
using qv::matrix::Apply;
using qv::matrix::KnobDisplay;

// Builds the layout once, on the first call, in a function-local static and returns a reference to
// the object it owns, so every test reading it sees the same layout; a test that alters a layout
// must make its own.
const auto& layout()
{
    static const auto made = strings::makeMatrixLayout();
    return *made;
}

juce::StringArray sourceIds()
{
    juce::StringArray ids;
    for (const auto& s : layout().sources)
        ids.add (s.id);
    return ids;
}

juce::StringArray destinationIds()
{
    juce::StringArray ids;
    for (const auto& d : layout().destinations)
        ids.add (d.id);
    return ids;
}

TEST (MatrixLayout, RowsAndColumnsInTheirFixedOrder)
{
    // 22 rows. The first two, string and exciter, are the instrument's own and the other 20 come
    // from the family tables, which is what firstFamilySource 2 and the size check below require.
    EXPECT_EQ (sourceIds().joinIntoString (" "),
               "string exciter noise ext env1 env2 env3 env4 fol1 fol2 fol3 joyx joyy vel wheel at key "
               "macro1 macro2 macro3 macro4 slide");

    // 81 columns. The first 10, pitch to unidetune, are the instrument's own and the other 71 come
    // from the family tables, hence firstFamilyDestination 10.
    EXPECT_EQ (destinationIds().joinIntoString (" "),
               "pitch decay brightness release pickpos burstlen burstcolour exclevel blend unidetune "
               "f1cutoff f1res f1drive f1morph f2cutoff f2res f2drive f2morph fbalance fera extfilter level pan "
               "env1delay env1attack env1hold env1decay env1sustain env1release env1off env1level "
               "env2delay env2attack env2hold env2decay env2sustain env2release env2off env2level "
               "env3delay env3attack env3hold env3decay env3sustain env3release env3off env3level "
               "env4delay env4attack env4hold env4decay env4sustain env4release env4off env4level "
               "fol1attack fol1release fol2attack fol2release fol3attack fol3release glide morph "
               "htdepth htrate trdepth trrate chamount chmix fldepth flrate flfeedback flmix "
               "dlfeedback dlmix dltransform dlprism rvsize rvdecay rvmix rvshimmer");

    EXPECT_EQ (layout().firstFamilySource, 2);
    EXPECT_EQ (layout().firstFamilyDestination, 10);
    EXPECT_EQ (qv::matrix::family::sources().size(), 20u);
    EXPECT_EQ (qv::matrix::family::destinations().size(), 71u);
}

TEST (MatrixLayout, SpotRowsAndColumnsCarryTheirTextsKindsAndKnobs)
{
    struct Column { int index; const char* name; const char* shortName; const char* group; int page; Apply apply;
                    const char* knobs; };
    // knobs as "param:display:scale" separated by spaces
    const Column table[] = {
        { 0, "Pitch", "Pitch", "STRING", 0, Apply::add, "" },
        { 1, "Decay", "Decay", "STRING", 0, Apply::time, "decay:2:4" },
        { 4, "Pick Position", "Pick Pos", "EXCITER", 0, Apply::add, "pickPosition:1:0.5" },
        { 6, "Burst Colour", "Colour", "EXCITER", 0, Apply::add, "burstColour:1:1" },
        { 7, "Exciter Level", "Level", "EXCITER", 0, Apply::level, "exciterLevel:3:1" },
        { 8, "Noise / Ext Blend", "Blend", "EXCITER", 0, Apply::add, "blend:1:1" },
        { 9, "Unison Detune", "Detune", "UNISON", 0, Apply::add, "unisonDetune:1:100" },
        { 10, "Filter 1 Cutoff", "Cutoff", "FILTER 1", 1, Apply::add, "f1cutoff:2:5" },
        { 15, "Filter 2 Resonance", "Res", "FILTER 2", 1, Apply::add, "f2res:1:1" },
        { 20, "Ext In to Filters", "Ext In", "FILTERS", 1, Apply::add, "filterExtIn:1:1" },
        { 21, "Level", "Level", "AMP", 1, Apply::level, "level:4:1" },
        { 25, "Env 1 Hold/On", "Hold/On", "ENV 1", 2, Apply::time, "env1hold:2:4" },
        { 35, "Env 2 Sustain", "Sustain", "ENV 2", 2, Apply::add, "env2sustain:1:1" },
        { 54, "Env 4 Level", "Level", "ENV 4", 2, Apply::level, "env4level:3:1" },
        { 58, "Follower 2 Release", "Release", "FOLLOWER 2", 2, Apply::time, "fol2release:2:4" },
        { 61, "Glide", "Glide", "PERFORM", 3, Apply::time, "glide:2:4" },
        { 62, "Matrix Morph", "Morph", "MATRIX", 3, Apply::add, "morph:1:1" },
        { 63, "Harmonic Tremolo Depth", "Depth", "HARM TREM", 3, Apply::add, "htDepth:1:1" },
        { 67, "Chorus Amount", "Amount", "CHORUS", 3, Apply::add, "chCents:5:1 chHz:5:1" },
        { 75, "Delay Transform Amount", "Transform", "DELAY", 3, Apply::add, "dlPitch:5:1 dlShift:5:1 dlTilt:5:1" },
        { 78, "Reverb Decay", "Decay", "REVERB", 3, Apply::add, "rvDecayLow:2:4 rvDecayMid:2:4 rvDecayHigh:2:4" },
        { 80, "Reverb Shimmer", "Shimmer", "REVERB", 3, Apply::add, "rvShimmer:1:1" },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.index);
        const auto& d = layout().destinations[(size_t) c.index];
        EXPECT_EQ (d.name, c.name);
        EXPECT_EQ (d.shortName, c.shortName);
        EXPECT_EQ (d.group, c.group);
        EXPECT_EQ (d.page, c.page);
        EXPECT_EQ (d.apply, c.apply);
        juce::StringArray knobs;
        for (const auto& k : d.knobs)
            knobs.add (k.paramID + ":" + juce::String ((int) k.display) + ":" + juce::String (k.scale));
        EXPECT_EQ (knobs.joinIntoString (" "), c.knobs);
    }

    // Rows carry only a name and an integer group: the cases put String and Exciter in 0, Noise
    // and Ext In in 1, Env 4 in 2, Follower 3 in 3 and the rest in 4.
    struct Row { int index; const char* name; int group; };
    const Row rows[] = { { 0, "String", 0 }, { 1, "Exciter", 0 }, { 2, "Noise", 1 }, { 3, "Ext In", 1 },
                         { 7, "Env 4", 2 }, { 10, "Follower 3", 3 }, { 12, "Joystick Y", 4 }, { 14, "Mod Wheel", 4 },
                         { 16, "Keytrack", 4 }, { 20, "Macro 4", 4 }, { 21, "Slide (CC 74)", 4 } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (layout().sources[(size_t) r.index].name, r.name) << r.index;
        EXPECT_EQ (layout().sources[(size_t) r.index].group, r.group) << r.index;
    }
}

TEST (MatrixLayout, PagesHoldEveryColumnOnceInOrder)
{
    EXPECT_EQ (layout().pageNames.joinIntoString ("|"), "STRING & EXCITER|FILTERS & AMP|MODULATORS|FX & PERFORM");
    // 10 + 13 + 38 + 20 = 81, so page 0 holds columns 0–9, page 1 holds 10–22, page 2 holds 23–60
    // and page 3 holds 61–80.
    const size_t expectedCounts[] = { 10, 13, 38, 20 };
    int next = 0;
    for (size_t page = 0; page < 4; ++page)
    {
        ASSERT_EQ (layout().pageColumns[page].size(), expectedCounts[page]) << page;
        // next carries on across pages, so each page must start exactly where the previous one
        // stopped, with no gap, repeat or reordering.
        for (auto d : layout().pageColumns[page])
            EXPECT_EQ (d, next++);
    }
    EXPECT_EQ (next, 81);
}

TEST (MatrixLayout, InstrumentColumnsLandOnTheFirstPageWhateverTheirTableSays)
{
    for (const auto& d : strings::matrixDestinations())
        EXPECT_EQ (d.page, 0);
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ (layout().destinations[(size_t) d].page, 0);
}

TEST (MatrixLayout, ShownOnAppendsWithoutTouchingTheOriginal)
{
    qv::matrix::Destination d;
    d.id = "x";
    // shownOn returns a new destination with one more knob and leaves its own knob list alone,
    // which is what lets the calls chain.
    const auto one = d.shownOn ("a", KnobDisplay::add, 1.0f);
    const auto two = one.shownOn ("b", KnobDisplay::octaves, 4.0f);
    EXPECT_TRUE (d.knobs.empty());
    ASSERT_EQ (one.knobs.size(), 1u);
    ASSERT_EQ (two.knobs.size(), 2u);
    EXPECT_EQ (two.knobs[0].paramID, "a");
    EXPECT_EQ (two.knobs[1].paramID, "b");
}

TEST (MatrixLayout, KnobDisplayFormulas)
{
    struct Case { KnobDisplay display; float scale; double v, m, shown; };
    // Worked against the cases: add gives 0.2 + 0.4 × 0.5 = 0.4; octaves gives 1 × 2^(0.25 × 4) =
    // 2; multiply gives 0.8 × 0.5 = 0.4; decibels gives −6 + 20·log10(0.1) = −26; proportional
    // gives 10 × (1 − 0.5) = 5.
    const Case cases[] = {
        { KnobDisplay::add, 0.5f, 0.2, 0.4, 0.4 },
        { KnobDisplay::octaves, 4.0f, 1.0, 0.25, 2.0 },
        { KnobDisplay::multiply, 1.0f, 0.8, 0.5, 0.4 },
        { KnobDisplay::decibels, 1.0f, -6.0, 0.1, -26.0 },
        { KnobDisplay::decibels, 1.0f, -6.0, 0.0, -206.0 },
        { KnobDisplay::decibels, 1.0f, -6.0, -0.5, -206.0 },
        { KnobDisplay::proportional, 1.0f, 10.0, -0.5, 5.0 },
        { (KnobDisplay) 9, 1.0f, 3.0, 0.7, 3.0 },
    };
    // In the decibel cases a depth of 0 or below gives −206, 200 dB under the value; a display
    // kind outside the enum, 9 here, leaves the value unchanged.
    for (const auto& c : cases)
        EXPECT_NEAR (qv::matrix::displayedValue (c.display, c.scale, c.v, c.m), c.shown, 1e-9) << (int) c.display;
}

// Per-note rows may not reach the follower time columns 55–60 or the effect columns 63–80.
// blockedReason says which of the two messages applies, and an empty reason means the cell is
// open.
TEST (MatrixCellRules, BlocksPerNoteSourcesFromSharedColumns)
{
    const auto& l = layout();
    const juce::String effects = strings::effectsBlockedMessage;
    const juce::String followers = strings::followerTimesBlockedMessage;

    struct Case { int source, destination; juce::String reason; };
    const Case cases[] = {
        { 13, 63, effects },    // velocity -> harmonic tremolo depth
        { 14, 63, "" },         // mod wheel -> harmonic tremolo depth
        { 17, 55, "" },         // macro 1 -> follower 1 attack
        { 4, 55, followers },   // env 1 -> follower 1 attack
        { 21, 60, followers },  // slide -> follower 3 release
        { 21, 80, effects },
        { 2, 70, effects },     // noise
        { 0, 58, followers },   // string
        { 1, 77, effects },     // exciter
        { 3, 80, "" },          // ext in
        { 13, 61, "" },         // velocity -> glide
        { 13, 62, "" },         // velocity -> morph
        { 13, 54, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (l.blockedReason (c.source, c.destination), c.reason) << c.source << "," << c.destination;
        EXPECT_EQ (l.isBlocked (c.source, c.destination), c.reason.isNotEmpty()) << c.source << "," << c.destination;
    }

    // 11 per-note rows times 24 shared columns (6 follower times plus 18 effects) gives the 264
    // blocked cells counted here.
    int blocked = 0;
    for (int s = 0; s < l.numSources(); ++s)
    {
        for (int d = 0; d < l.numDestinations(); ++d)
        {
            if (! l.isBlocked (s, d))
                continue;
            ++blocked;
            // Glide 61 and Morph 62 sit between the two blocked ranges and stay open to every row.
            EXPECT_TRUE ((d >= 55 && d <= 60) || d >= 63) << s << "," << d;
            EXPECT_EQ (l.defaultDepthOf (s, d), 0.0f);
        }
    }
    EXPECT_EQ (blocked, 264);

    // The 11 rows shared by all notes: ext, the three followers, both joystick axes, the wheel and
    // the four macros.
    const int globalRows[] = { 3, 8, 9, 10, 11, 12, 14, 17, 18, 19, 20 };
    for (int s = 0; s < l.numSources(); ++s)
        EXPECT_EQ (l.isGlobalSource (s), std::find (std::begin (globalRows), std::end (globalRows), s) != std::end (globalRows)) << s;
}

TEST (MatrixCellRules, VelocityReachesExciterLevelByDefault)
{
    const auto& l = layout();
    // Velocity (row 13) into Exciter Level (column 7) at depth 1 is the only default pin; every
    // other cell defaults to 0.
    for (int s = 0; s < l.numSources(); ++s)
        for (int d = 0; d < l.numDestinations(); ++d)
            EXPECT_EQ (l.defaultDepthOf (s, d), (s == 13 && d == 7) ? 1.0f : 0.0f) << s << "," << d;
    EXPECT_EQ (l.defaultDepth (13, 7), 1.0f);
    EXPECT_EQ (l.defaultDepth (13, 21), 0.0f);
}

// A processor with nothing but the four envelope mode parameters.
class ModeParameters : public testsupport::BareProcessor
{
public:
    // Inside this class, layout() names the static member below, not the file-level layout(), so
    // the tree gets only the four mode parameters.
    ModeParameters() : tree (*this, nullptr, "T", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        for (int e = 1; e <= 4; ++e)
            l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("env" + juce::String (e) + "mode", 1),
                                                                "mode", juce::NormalisableRange<float> (0.0f, 5.0f, 1.0f), 2.0f));
        return l;
    }

    // setValueNotifyingHost takes a normalised value, so the mode is divided by the range width 5:
    // mode 2 is sent as 0.4.
    void setMode (int envelope, float mode) { tree.getParameter ("env" + juce::String (envelope) + "mode")->setValueNotifyingHost (mode / 5.0f); }


    juce::AudioProcessorValueTreeState tree;
};

TEST (MatrixCellRules, EnvelopeModeDimsTheStagesItDoesNotUse)
{
    auto l = strings::makeMatrixLayout();
    ModeParameters modes;
    qv::envelope::attachMatrixDimming (*l, modes.tree);

    modes.setMode (2, 0.0f); // Env 2 in AD
    struct Case { int destination; bool dimmed; };
    // Env 2's columns run 31–38 as delay, attack, hold, decay, sustain, release, off and level. In
    // AD only attack, decay and level stay lit, while Pan 22 and Follower 1 Attack 55 are never
    // dimmed by modes.
    const Case cases[] = { { 31, true }, { 32, false }, { 33, true }, { 34, false }, { 35, true },
                           { 36, true }, { 37, true }, { 38, false },
                           { 25, true }, { 27, false }, // Env 1 in ADSR: hold dimmed, sustain used
                           { 22, false }, { 55, false } };
    for (const auto& c : cases)
        for (int s : { 0, 13, 21 })
            EXPECT_EQ (l->isDimmed (s, c.destination), c.dimmed) << s << "," << c.destination;

    struct Key { float m1, m2, m3, m4; std::int64_t key; };
    // The expected keys fit packing each mode into three bits with Env 1 highest: 5,5,5,5 gives 5
    // × (512 + 64 + 8 + 1) = 2925, and 1,2,3,4 gives 512 + 128 + 24 + 4 = 668.
    const Key keys[] = { { 0, 0, 0, 0, 0 }, { 5, 5, 5, 5, 2925 }, { 1, 2, 3, 4, 668 } };
    for (const auto& k : keys)
    {
        modes.setMode (1, k.m1);
        modes.setMode (2, k.m2);
        modes.setMode (3, k.m3);
        modes.setMode (4, k.m4);
        EXPECT_EQ (l->dimmingKey(), k.key);
    }
}
} // namespace

} // namespace layout_test

/*
 * Tests the envelope display in three areas: the layout of stage segments, editing through mouse
 * handles, and the playhead dot with its trail, plus pixel checks of the painted result.
 * DisplayRig feeds the display a fixed EnvelopeShape and an optional playhead through its source
 * callbacks. HandleRig instead builds the shape from the modulation envelope's parameters in an
 * instrument tree, makes the display editable, and counts the gesture begin and end events that
 * the mouse causes. In both rigs, any change needs an update() call before segments, handles or
 * the dot are read. Expected positions are taken from the display's own segments and handles, so
 * the tests fix only the relations between them.
 */
#include "ui/EditorKit.h"

#include "ui/pages/envelope/EnvelopeDisplay.h"

#include <gtest/gtest.h>

namespace envelope_display_test
{

namespace
{
using ui::EnvelopeDisplay;
using ui::EnvelopePlayhead;
using ui::EnvelopeShape;
using Stage = EnvelopeShape::Stage;

using uirig::keys::alt;
using uirig::keys::shift;

// Builds one stage; any field not set here keeps its default.
Stage stage (Stage::Kind kind, const char* name, float seconds, float level)
{
    Stage s;
    s.kind = kind;
    s.name = name;
    s.seconds = seconds;
    s.level = level;
    return s;
}

// A display on its own, shown, fed a shape and a playhead by the test.
struct DisplayRig
{
    // Both sources capture this, so every update reads whatever shape and playhead the rig holds
    // at that moment.
    explicit DisplayRig (int width = 210, int height = 100)
    {
        display.shapeSource = [this] { return shape; };
        display.playheadSource = [this] { return playhead; };
        display.setSize (width, height);
        display.setVisible (true);
    }

    void show (EnvelopeShape s)
    {
        shape = std::move (s);
        // Assigning the shape alone shows nothing; update() makes the display pull the new shape
        // through shapeSource.
        display.update();
    }

    EnvelopeShape shape;
    std::optional<EnvelopePlayhead> playhead;
    EnvelopeDisplay display;
};

// The sustain stage has no time of its own and holds level s. releaseIndex 3 marks the R stage as
// the release.
EnvelopeShape adsr (float a, float d, float s, float r)
{
    EnvelopeShape shape;
    shape.stages = { stage (Stage::ramp, "A", a, 1.0f), stage (Stage::ramp, "D", d, s), stage (Stage::sustain, "S", 0.0f, s),
                     stage (Stage::ramp, "R", r, 0.0f) };
    shape.releaseIndex = 3;
    return shape;
}

// Trapezoid with Loop on and trigger Key: A ON D OFF looping, R indicative.
EnvelopeShape keyedTrapezoid (float each)
{
    EnvelopeShape shape;
    shape.stages = { stage (Stage::ramp, "A", each, 1.0f), stage (Stage::flat, "ON", each, 1.0f),
                     stage (Stage::ramp, "D", each, 0.0f), stage (Stage::flat, "OFF", each, 0.0f),
                     stage (Stage::ramp, "R", each, 0.0f) };
    // loopStart 0 loops from A. releaseIndex 4 marks R, and indicativeRelease has it drawn dashed
    // and unfilled, as the painting test checks.
    shape.loopStart = 0;
    shape.releaseIndex = 4;
    shape.indicativeRelease = true;
    return shape;
}

TEST (EnvelopeDisplayLayout, StageWidthsFollowTheSquareRootOfTheirTimes)
{
    DisplayRig rig (210, 100);
    rig.show (adsr (0.25f, 1.0f, 0.5f, 1.0f));
    const auto& s = rig.display.currentSegments();
    ASSERT_EQ (s.size(), 4u);
    // Weights 0.5, 1, 0.75 (the sustain), 1 of 3.25 over a 200 px plot.
    const float widths[] = { 200.0f * 0.5f / 3.25f, 200.0f / 3.25f, 200.0f * 0.75f / 3.25f, 200.0f / 3.25f };
    // A 210 px display leaves a 200 px plot starting 5 px in. The weights are sqrt(0.25) = 0.5 and
    // sqrt(1) = 1, with the sustain weighted 0.75, and each segment must start where the previous
    // one ended.
    float x = 5.0f;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (s[i].x0, x, 1e-3f);
        EXPECT_NEAR (s[i].x1 - s[i].x0, widths[i], 1e-3f);
        x = s[i].x1;
    }
    // 200 * 0.5 / 3.25 ≈ 30.77 and 200 * 0.75 / 3.25 ≈ 46.15.
    EXPECT_NEAR (s[0].x1 - s[0].x0, 30.8f, 0.05f);
    EXPECT_NEAR (s[2].x1 - s[2].x0, 46.2f, 0.05f);
    // The release marker sits at the start of the release segment.
    EXPECT_FLOAT_EQ (rig.display.releaseMarkerX(), s[3].x0);
    EXPECT_TRUE (s[3].released);
    EXPECT_EQ (s[2].fromLevel, 0.5f);
    EXPECT_EQ (s[3].toLevel, 0.0f);
}

TEST (EnvelopeDisplayLayout, ZeroTimesCollapseUnlessASustainTakesTheWidth)
{
    DisplayRig rig (210, 100);
    EnvelopeShape ad;
    ad.stages = { stage (Stage::ramp, "A", 0.0f, 1.0f), stage (Stage::ramp, "D", 0.0f, 0.0f) };
    rig.show (ad);
    for (const auto& s : rig.display.currentSegments())
    {
        // When no stage has any time, every segment collapses onto the plot's left edge at x = 5.
        EXPECT_EQ (s.x0, 5.0f);
        EXPECT_EQ (s.x1, 5.0f);
    }

    rig.show (adsr (0.0f, 0.0f, 0.5f, 0.0f));
    const auto& s = rig.display.currentSegments();
    // When only the sustain has width, it takes all 200 px, from 5 to 205.
    EXPECT_EQ (s[2].x0, 5.0f);
    EXPECT_FLOAT_EQ (s[2].x1, 205.0f);
}

TEST (EnvelopeDisplayLayout, AKeyedLoopIsDrawnTwiceThenReleasedFromTheTop)
{
    DisplayRig rig (300, 100);
    rig.show (keyedTrapezoid (1.0f));
    const auto& s = rig.display.currentSegments();
    // Nine segments: the four looped stages, the same four again marked repeat, then R as the only
    // released segment.
    ASSERT_EQ (s.size(), 9u);
    const int stages[] = { 0, 1, 2, 3, 0, 1, 2, 3, 4 };
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ (s[i].stage, stages[i]);
        EXPECT_EQ (s[i].repeat, i >= 4 && i < 8);
        EXPECT_EQ (s[i].released, i == 8);
    }
    EXPECT_EQ (s[8].fromLevel, 1.0f); // the release may start anywhere: drawn from full level
    // Reserving a loop band puts the plot top at 10; at 29 px high the band is 0 and the top is 4.
    EXPECT_EQ (rig.display.plot().top, 10.0f); // a loop band above the plot

    DisplayRig low (300, 29);
    low.show (keyedTrapezoid (1.0f));
    EXPECT_EQ (low.display.plot().top, 4.0f); // too low for a loop band
    EXPECT_EQ (low.display.plot().band, 0.0f);
}

struct HandleRig
{
    HandleRig()
    {
        display.shapeSource = [this] { return ui::envelopeShapes::modulationEnvelope (tree.tree, 0, bpm); };
        display.setEditable (true);
        display.setSize (240, 110);
        display.setVisible (true);
    }

    // Indices follow the order of currentHandles, which changes when handles appear or vanish, so
    // tests look them up again after each update.
    const EnvelopeDisplay::Handle& handle (int i) const { return display.currentHandles()[(size_t) i]; }

    // Returns the index of the first handle with this parameter and curve flag, or -1 if there is
    // none.
    int handleFor (const juce::String& id, bool curve = false) const
    {
        const auto& handles = display.currentHandles();
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i].parameter->getParameterID() == id && handles[i].curve == curve)
                return (int) i;
        return -1;
    }

    // value reads the normalised 0..1 value through getValue.
    float value (const juce::String& id) { return parameter (id)->getValue(); }
    juce::RangedAudioParameter* parameter (const juce::String& id) { return tree.tree.getParameter (id); }

    uirig::InstrumentTree tree;
    double bpm = 120.0;
    // Records begin and end events by parameter index, so tests can check that each drag opens and
    // closes exactly one gesture.
    uirig::GestureCounter gestures { tree.processor };
    EnvelopeDisplay display;
    // Declared after display, so the mouse is built on a display that already exists.
    uirig::Mouse mouse { display };
};

TEST (EnvelopeDisplayHandles, EachStageEndSustainAndDiamondGetAHandleInOrder)
{
    HandleRig rig;
    rig.tree.set ("env1mode", 2.0f); // ADSR
    rig.tree.set ("env1attack", 0.3f);
    rig.display.update();
    // Handle order: attack time, its curve diamond, decay, sustain level, release.
    const juce::String expected[] = { "env1attack", "env1attackCurve", "env1decay", "env1sustain", "env1release" };
    ASSERT_EQ (rig.display.currentHandles().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (rig.handle (i).parameter->getParameterID(), expected[i]);
    // Time handles move horizontally; the sustain handle moves vertically.
    EXPECT_FALSE (rig.handle (0).vertical);
    EXPECT_TRUE (rig.handle (1).curve);
    EXPECT_TRUE (rig.handle (3).vertical);

    // A very short attack leaves no room for its diamond.
    rig.tree.set ("env1attack", 0.001f);
    rig.display.update();
    EXPECT_EQ (rig.handleFor ("env1attackCurve", true), -1);
}

TEST (EnvelopeDisplayHandles, CoincidingHandlesGiveTheFirstMade)
{
    HandleRig rig;
    rig.tree.set ("env1mode", 3.0f); // AHDSR
    rig.tree.set ("env1sync", 1.0f);
    rig.tree.set ("env1holdDiv", 0.0f); // "0": the hold's end is the attack's end
    rig.display.update();
    // A hold division of 0 ends the hold where the attack ends, so both handles share one point.
    const auto attackEnd = rig.handle (rig.handleFor ("env1attackDiv")).position;
    EXPECT_EQ (attackEnd, rig.handle (rig.handleFor ("env1holdDiv")).position);
    // handleAt prefers the earlier of two overlapping handles. 3 px below is within reach; 9 px is
    // not.
    EXPECT_EQ (rig.display.handleAt (attackEnd + juce::Point<float> (0.0f, 3.0f)), rig.handleFor ("env1attackDiv"));
    EXPECT_EQ (rig.display.handleAt (attackEnd + juce::Point<float> (0.0f, 9.0f)), -1); // 9 px is out of reach
}

TEST (EnvelopeDisplayDrag, ShiftPressedOrReleasedMidDragNeverJumps)
{
    HandleRig rig;
    rig.tree.set ("env1mode", 2.0f);
    rig.display.update();
    const auto start = rig.handle (rig.handleFor ("env1release")).position;
    const float before = rig.value ("env1release");

    rig.mouse.down (start);
    // 16 px for a tenth means 160 px span the whole 0..1 range; Shift makes the same distance a
    // hundredth.
    rig.mouse.drag (start + juce::Point<float> (16.0f, 0.0f)); // 16 / 160: a tenth
    EXPECT_NEAR (rig.value ("env1release"), before + 0.1f, 1e-5f);

    const float atShift = rig.value ("env1release");
    // This event changes only the modifier, so the value must not move.
    rig.mouse.drag (start + juce::Point<float> (16.0f, 0.0f), shift); // Shift pressed where the pointer is
    EXPECT_FLOAT_EQ (rig.value ("env1release"), atShift);
    rig.mouse.drag (start + juce::Point<float> (32.0f, 0.0f), shift); // 16 px fine: a hundredth
    EXPECT_NEAR (rig.value ("env1release"), atShift + 0.01f, 1e-5f);

    const float atRelease = rig.value ("env1release");
    rig.mouse.drag (start + juce::Point<float> (32.0f, 0.0f)); // Shift let go
    EXPECT_FLOAT_EQ (rig.value ("env1release"), atRelease);
    rig.mouse.drag (start + juce::Point<float> (48.0f, 0.0f));
    EXPECT_NEAR (rig.value ("env1release"), atRelease + 0.1f, 1e-5f);
    rig.mouse.up (start + juce::Point<float> (48.0f, 0.0f));

    // A single gesture covers the whole drag, whatever modifier changes happened during it.
    EXPECT_EQ (rig.gestures.begins, 1);
    EXPECT_EQ (rig.gestures.ends, 1);
    EXPECT_EQ (rig.display.draggedHandle(), -1);
}

TEST (EnvelopeDisplayDrag, UpRaisesTheSustainAndBendsTheAttackTowardAFastStart)
{
    HandleRig rig;
    rig.tree.set ("env1mode", 2.0f);
    rig.tree.set ("env1attack", 1.0f);
    rig.display.update();

    const auto sustain = rig.handle (rig.handleFor ("env1sustain")).position;
    const float plotHeight = rig.display.plot().height;
    const float sustainBefore = rig.tree.get ("env1sustain");
    rig.mouse.down (sustain);
    // Moving up a quarter of the plot height adds 0.25 to the sustain, so the plot's full height
    // spans one unit.
    rig.mouse.drag (sustain - juce::Point<float> (0.0f, plotHeight * 0.25f));
    rig.mouse.up (sustain - juce::Point<float> (0.0f, plotHeight * 0.25f));
    EXPECT_NEAR (rig.tree.get ("env1sustain"), sustainBefore + 0.25f, 1e-4f);
    // The handle followed the curve at once.
    EXPECT_NEAR (rig.handle (rig.handleFor ("env1sustain")).position.y, sustain.y - plotHeight * 0.25f, 0.01f);

    const auto diamond = rig.handle (rig.handleFor ("env1attackCurve", true)).position;
    rig.mouse.down (diamond);
    rig.mouse.drag (diamond - juce::Point<float> (0.0f, 30.0f)); // 30 / 120 of 0..1: half of -1..1
    rig.mouse.up (diamond - juce::Point<float> (0.0f, 30.0f));
    EXPECT_NEAR (rig.tree.get ("env1attackCurve"), 0.5f, 1e-4f);

    // Two drags give two begin and end pairs.
    EXPECT_EQ (rig.gestures.begins, 2);
    EXPECT_EQ (rig.gestures.ends, 2);
}

TEST (EnvelopeDisplayDrag, AHandleKeepsItsDragWhenADiamondBeforeItGoes)
{
    HandleRig rig;
    rig.tree.set ("env1mode", 3.0f); // AHDSR: attack, its diamond, then hold
    rig.tree.set ("env1attack", 0.05f);
    rig.tree.set ("env1hold", 0.001f);
    rig.display.update();
    // With a 0.05 s attack, the diamond exists at the start.
    ASSERT_GE (rig.handleFor ("env1attackCurve", true), 0);

    // A long hold squeezes the attack below the diamond's 18 px.
    const auto hold = rig.handle (rig.handleFor ("env1hold")).position;
    rig.mouse.down (hold);
    // Lengthening the hold by 150 px narrows the attack's segment until its diamond vanishes,
    // which shifts the indices of every later handle.
    rig.mouse.drag (hold + juce::Point<float> (150.0f, 0.0f));
    ASSERT_EQ (rig.handleFor ("env1attackCurve", true), -1);
    // draggedHandle follows the handle to its new index instead of keeping the old one.
    EXPECT_EQ (rig.display.draggedHandle(), rig.handleFor ("env1hold"));
    const float decay = rig.value ("env1decay");
    // Decay, whose handle follows hold's, must not change while hold is dragged back.
    rig.mouse.drag (hold + juce::Point<float> (100.0f, 0.0f));
    EXPECT_EQ (rig.value ("env1decay"), decay);
    rig.mouse.up (hold + juce::Point<float> (100.0f, 0.0f));
    // Only the hold's parameter appears, once as begin and once as end.
    EXPECT_EQ (rig.gestures.events, (std::vector<juce::String> { "begin " + juce::String (rig.parameter ("env1hold")->getParameterIndex()),
                                                                  "end " + juce::String (rig.parameter ("env1hold")->getParameterIndex()) }));
}

TEST (EnvelopeDisplayDrag, AltClickAndDoubleClickGiveTheDefault)
{
    for (bool doubleClick : { false, true })
    {
        SCOPED_TRACE (doubleClick ? "double-click" : "Alt-click");
        HandleRig rig;
        rig.tree.set ("env1mode", 2.0f);
        // A decay of 3 moves the value away from its default, so a reset is visible.
        rig.tree.set ("env1decay", 3.0f);
        rig.display.update();
        const auto decay = rig.handle (rig.handleFor ("env1decay")).position;
        auto* parameter = rig.parameter ("env1decay");

        if (doubleClick)
            rig.mouse.doubleClick (decay);
        else
        {
            rig.mouse.down (decay, alt);
            EXPECT_EQ (rig.display.draggedHandle(), -1); // no drag follows an Alt-click
            rig.mouse.drag (decay + juce::Point<float> (40.0f, 0.0f), alt);
            rig.mouse.up (decay + juce::Point<float> (40.0f, 0.0f), alt);
        }
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
        EXPECT_EQ (rig.gestures.begins, rig.gestures.ends);
        EXPECT_EQ (rig.gestures.begins, doubleClick ? 3 : 1); // each press, then the double-click's own
        EXPECT_EQ (rig.gestures.events.back(), "end " + juce::String (parameter->getParameterIndex()));
    }
}

TEST (EnvelopeDisplayDrag, NotEditableIgnoresTheMouse)
{
    HandleRig rig;
    rig.display.setEditable (false);
    rig.display.update();
    const auto first = rig.handle (0).position;
    const float before = rig.value ("env1attack");
    // Even an Alt-click, which resets an editable display, must do nothing here.
    rig.mouse.down (first, alt);
    rig.mouse.drag (first + juce::Point<float> (50.0f, 0.0f));
    rig.mouse.up (first);
    EXPECT_EQ (rig.value ("env1attack"), before);
    EXPECT_EQ (rig.gestures.begins, 0);
}

TEST (EnvelopeDisplayPlayhead, OddLoopCyclesRunInTheSecondDrawingEvenOnesInTheFirst)
{
    DisplayRig rig (300, 100);
    rig.show (keyedTrapezoid (1.0f)); // a 4 s loop from the start
    const auto& s = rig.display.currentSegments();
    const auto middleOf = [&] (size_t i) { return (s[i].x0 + s[i].x1) / 2.0f; };

    // The loop lasts 4 s (four 1 s stages), so the time modulo 8 s picks the drawing. 1.5 s and
    // 9.5 s fall in even cycles 0 and 2, 5.5 s and 13.5 s in odd cycles 1 and 3, and 401.5 s in
    // cycle 100, each 0.5 s into ON.
    const struct
    {
        double sinceStart;
        size_t segment; // ON in the first drawing is 1, in the second 5
    } cases[] = { { 1.5, 1 }, { 5.5, 5 }, { 9.5, 1 }, { 13.5, 5 }, { 401.5, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sinceStart);
        // The second field stays -1 in these held cases; the let-go cases below set it to the time
        // since release.
        rig.playhead = EnvelopePlayhead { c.sinceStart, -1.0, 1.0f };
        rig.display.update();
        EXPECT_NEAR (rig.display.dot().x, middleOf (c.segment), 1e-3f);
        EXPECT_FLOAT_EQ (rig.display.dot().y, rig.display.plot().yOf (1.0f));
    }

    // Let go: the dot runs down the release drawn after both loops.
    rig.playhead = EnvelopePlayhead { 7.0, 0.25, 0.6f };
    rig.display.update();
    EXPECT_NEAR (rig.display.dot().x, s[8].x0 + 0.25f * (s[8].x1 - s[8].x0), 1e-3f);
}

TEST (EnvelopeDisplayPlayhead, TheDotCreepsAlongTheSustainAndStopsAtTheEnd)
{
    DisplayRig rig (210, 100);
    rig.show (adsr (0.25f, 1.0f, 0.5f, 1.0f));
    const auto& s = rig.display.currentSegments();
    const float sustainWidth = s[2].x1 - s[2].x0;

    // Attack 0.25 s plus decay 1 s puts the sustain's start at 1.25 s.
    rig.playhead = EnvelopePlayhead { 1.25 + 1.5, -1.0, 0.5f }; // 1.5 s into the sustain
    rig.display.update();
    // The dot approaches 0.9 of the sustain's width without reaching it. At this point it stands
    // at 0.9 * (1 - e^-1) ≈ 0.569 of the width.
    EXPECT_NEAR (rig.display.dot().x, s[2].x0 + 0.9f * (1.0f - std::exp (-1.0f)) * sustainWidth, 1e-3f);

    rig.playhead = EnvelopePlayhead { 1000.0, -1.0, 0.5f };
    rig.display.update();
    // After 1000 s it has settled at 0.9 of the width.
    EXPECT_NEAR (rig.display.dot().x, s[2].x0 + 0.9f * sustainWidth, 1e-3f);

    rig.playhead = EnvelopePlayhead { 1100.0, 30.0, 0.0f }; // long after the release ran out
    rig.display.update();
    // Once the release has run out, the dot rests at the release segment's end, on the zero level.
    EXPECT_FLOAT_EQ (rig.display.dot().x, s[3].x1);
    EXPECT_FLOAT_EQ (rig.display.dot().y, rig.display.plot().yOf (0.0f));
}

TEST (EnvelopeDisplayPlayhead, TheTrailKeepsTenPointsAndGoesWithTheVoice)
{
    DisplayRig rig (210, 100);
    rig.show (adsr (1.0f, 1.0f, 0.5f, 1.0f));
    // Steps of 0.05 s give each update a new point, so the trail grows to 10 and stays there.
    for (int i = 0; i < 14; ++i)
    {
        // Low levels keep the dot off the rising curve, so it shows on its own.
        rig.playhead = EnvelopePlayhead { 0.05 * i, -1.0, 0.1f };
        rig.display.update();
        EXPECT_EQ (rig.display.trailLength(), std::min (i + 1, 10));
    }
    rig.display.update(); // standing still adds nothing
    EXPECT_EQ (rig.display.trailLength(), 10);

    // A theme is needed only for rendering.
    uirig::ThemeScope theme;
    const auto withDot = uirig::render (rig.display);
    const auto dot = rig.display.dot().roundToInt();
    const auto core = withDot.getPixelAt (dot.x, dot.y);
    EXPECT_GT (core.getBrightness(), 0.85f); // the bright core of the dot

    // Removing the playhead clears the trail and the dot. The pixel at the dot's former centre
    // must then lose at least 0.2 brightness.
    rig.playhead.reset();
    rig.display.update();
    EXPECT_EQ (rig.display.trailLength(), 0);
    const auto without = uirig::render (rig.display);
    EXPECT_LT (without.getPixelAt (dot.x, dot.y).getBrightness(), core.getBrightness() - 0.2f);
}

TEST (EnvelopeDisplayPainting, TheIndicativeReleaseIsDashedAndUnfilled)
{
    uirig::ThemeScope theme;
    DisplayRig rig (300, 100);
    // Magenta makes stroke pixels easy to tell apart: high red and blue, low green.
    rig.display.setTraceColour (juce::Colour (0xffff00ff));
    rig.show (keyedTrapezoid (1.0f));
    const auto image = uirig::render (rig.display);
    const auto& s = rig.display.currentSegments();
    const auto p = rig.display.plot();

    // Just above the plot's floor: tinted under the held part (the ON stage),
    // the bare screen under the release.
    const int y = (int) (p.top + p.height) - 3;
    const auto underOn = image.getPixelAt ((int) ((s[1].x0 + s[1].x1) / 2.0f), y);
    const auto underRelease = image.getPixelAt ((int) (s[8].x0 + 0.8f * (s[8].x1 - s[8].x0)), y);
    EXPECT_EQ (underRelease, ui::palette().well);
    EXPECT_NE (underOn, ui::palette().well);
    EXPECT_GT (underOn.getRed(), ui::palette().well.getRed());

    // Along the release the stroke has gaps.
    int inked = 0, gaps = 0;
    // Walks the release 2 px inside each end, sampling at the stroke's own position from pointAt.
    for (float x = s[8].x0 + 2.0f; x < s[8].x1 - 2.0f; x += 1.0f)
    {
        const auto point = rig.display.pointAt (s[8], (x - s[8].x0) / (s[8].x1 - s[8].x0));
        const auto c = image.getPixelAt ((int) point.x, juce::roundToInt (point.y));
        (c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() < 120 ? inked : gaps) += 1;
    }
    // More than five inked pixels and more than five gap pixels together show a dashed stroke.
    EXPECT_GT (inked, 5);
    EXPECT_GT (gaps, 5);
}

TEST (EnvelopeDisplayPainting, TheDragReadoutIsAnLcdUnderVintage)
{
    // The same drag is run under each theme.
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        HandleRig rig;
        rig.display.setShowLabels (true);
        rig.tree.set ("env1mode", 2.0f);
        rig.display.update();
        const auto release = rig.handle (rig.handleFor ("env1release")).position;
        // The drag moves the release handle 20 px left and renders before the mouse is released,
        // so the readout is showing.
        rig.mouse.down (release);
        rig.mouse.drag (release + juce::Point<float> (-20.0f, 0.0f));
        const auto h = rig.handle (rig.handleFor ("env1release")).position;
        const auto image = uirig::render (rig.display);
        rig.mouse.up (release);

        // An 80 x 20 area just above the handle, clipped to the image.
        const juce::Rectangle<int> readout ((int) h.x - 40, (int) h.y - 24, 80, 20);
        const auto bezels = uirig::countNear (image, ui::palette().lcdBezel, 4, readout.getIntersection (image.getBounds()));
        // Vintage must show the LCD bezel colour; Night needs only a few accent pixels.
        if (theme == ui::ThemeName::Vintage)
            EXPECT_GT (bezels, 20);
        else
            EXPECT_GT (uirig::countNear (image, ui::palette().accent, 40, readout.getIntersection (image.getBounds())), 3);
    }
}
} // namespace

} // namespace envelope_display_test

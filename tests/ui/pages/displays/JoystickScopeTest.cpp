/*
 * Drives the joystick pad and the phosphor scope through a test rig, calling their timer and frame
 * methods by hand rather than waiting for real timers. The joystick tests press, drag and release
 * a rig mouse on a sized pad, then read the two parameters back in their own range. The recorder
 * tests attach one JoystickRecorder to one or two pads, check that button clicks write the
 * recorder's atomic fields, and check that a pad mirrors those fields only on its next
 * timerCallback. The scope tests change the amplitude and length of a sine source between
 * takeFrame calls, then inspect the gain, the trace image and rendered pixels. The last test runs
 * an audio thread against both displays at once.
 */
#include "ui/EditorKit.h"

#include "ui/pages/displays/Joystick.h"
#include "ui/pages/displays/PhosphorScope.h"

#include <thread>

namespace joystick_scope_test
{

namespace
{
// Returns the parameter in its own range rather than the tree's 0..1 value, so expectations can
// use the same numbers that instrument.set receives.
float real (uirig::InstrumentTree& instrument, const char* id)
{
    auto* p = instrument.tree.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}
} // namespace

// A 200 x 200 pad without recorder: s = 196, c = 168, centre (100, 100).
TEST (Joystick, PointerMapsOntoTheInnerSquareAndShiftMovesATenth)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    pad.setBounds (0, 0, 200, 200);
    uirig::Mouse mouse (pad);
    struct Case
    {
        juce::Point<float> from, to;
        bool shift;
        float x, y;
    };
    // At 84 px per unit, with screen y growing downward, a drag from the centre to (184, 16) moves
    // +84 and -84 px and gives (1, 1). A drag to (58, 142) gives -42/84 = -0.5 on both axes. With
    // Shift the same 84 px gives only 0.1, and the last case shows that the press point itself is
    // ignored.
    const Case cases[] = {
        { { 100, 100 }, { 184, 16 }, false, 1.0f, 1.0f },      // top-right corner of the inner square
        { { 100, 100 }, { 58, 142 }, false, -0.5f, -0.5f },
        { { 100, 100 }, { 500, -300 }, false, 1.0f, 1.0f },    // clamped
        { { 100, 100 }, { 184, 16 }, true, 0.1f, 0.1f },       // a tenth as far, no jump at the press
        { { 30, 170 }, { 114, 86 }, true, 0.1f, 0.1f },        // from anywhere: only the movement counts
    };
    for (const auto& c : cases)
    {
        // Resetting both parameters and ticking the timer starts every case from a centred knob,
        // so the Shift cases measure movement from 0.
        instrument.set ("joyX", 0.0f);
        instrument.set ("joyY", 0.0f);
        pad.timerCallback();
        const auto keys = c.shift ? uirig::keys::shift : uirig::keys::none;
        mouse.down (c.from, keys);
        if (c.shift)
        {
            // A Shift press must not jump the knob to the pointer, so the value is still 0 before
            // any drag.
            EXPECT_NEAR (real (instrument, "joyX"), 0.0f, 1e-4f);
        }
        mouse.drag (c.to, keys);
        mouse.up (c.to, keys);
        // The streamed coordinate names the failing case in the test output.
        EXPECT_NEAR (real (instrument, "joyX"), c.x, 2e-3f) << c.to.x;
        EXPECT_NEAR (real (instrument, "joyY"), c.y, 2e-3f) << c.to.y;
    }

    // Alt-click and double-click both set the parameters to 0 wherever the pointer is. The point
    // (150, 40) is away from the centre, so a jump to the pointer would show.
    instrument.set ("joyX", 0.7f);
    instrument.set ("joyY", -0.4f);
    mouse.click ({ 150, 40 }, uirig::keys::alt);
    EXPECT_EQ (real (instrument, "joyX"), 0.0f);
    EXPECT_EQ (real (instrument, "joyY"), 0.0f);
    instrument.set ("joyX", 0.7f);
    mouse.doubleClick ({ 150, 40 });
    EXPECT_EQ (real (instrument, "joyX"), 0.0f);
}

// Shift pressed or let go in mid-drag, with or without movement at that
// event: the knob continues from where it is, never from under the pointer.
// 84 px is one unit on the 200 x 200 pad.
TEST (Joystick, ShiftPressedOrReleasedMidDragNeverMovesTheKnob)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    pad.setBounds (0, 0, 200, 200);
    instrument.set ("joyX", 0.0f);
    instrument.set ("joyY", 0.0f);
    pad.timerCallback();
    uirig::Mouse mouse (pad);
    using uirig::keys::none;
    using uirig::keys::shift;
    struct Step
    {
        const char* what;
        juce::Point<float> at;
        juce::ModifierKeys keys;
        float x, y;
    };
    // Traced at 84 px per unit: 31.08 px right gives 0.37, the fine 58.8 px adds 0.07 for 0.44,
    // and the plain 8.4 px right and up adds 0.1 on each axis. Events where Shift changes state
    // leave the knob where it is even when the pointer moves 42 px. The plain 42 px left
    // afterwards takes 0.5 off x and gives 0.04.
    const Step steps[] = {
        { "plain drag", { 131.08f, 100.0f }, none, 0.37f, 0.0f },
        { "Shift pressed, still", { 131.08f, 100.0f }, shift, 0.37f, 0.0f },
        { "fine to the right", { 189.88f, 100.0f }, shift, 0.44f, 0.0f },
        { "Shift let go, still", { 189.88f, 100.0f }, none, 0.44f, 0.0f },
        { "plain again: the knob keeps its distance", { 198.28f, 91.6f }, none, 0.54f, 0.1f },
        { "Shift pressed while moving", { 198.28f, 49.6f }, shift, 0.54f, 0.1f },
        { "fine upwards", { 198.28f, -34.4f }, shift, 0.54f, 0.2f },
        { "Shift let go while moving", { 156.28f, -34.4f }, none, 0.54f, 0.2f },
        { "plain to the left", { 114.28f, -34.4f }, none, 0.04f, 0.2f },
        { "far out: clamped", { 500.0f, -34.4f }, none, 1.0f, 0.2f },
    };
    // One press is followed only by drag events, so every modifier change arrives in the middle of
    // a single gesture.
    mouse.down ({ 100.0f, 100.0f });
    for (const auto& step : steps)
    {
        mouse.drag (step.at, step.keys);
        EXPECT_NEAR (real (instrument, "joyX"), step.x, 2e-3f) << step.what;
        EXPECT_NEAR (real (instrument, "joyY"), step.y, 2e-3f) << step.what;
    }
    mouse.up ({ 500.0f, -34.4f });

    // A new plain press puts the knob under the pointer again.
    mouse.down ({ 58.0f, 142.0f });
    // (58, 142) lies 42 px left of and below the centre, which is (-0.5, -0.5). This shows that
    // the offset kept during the previous drag is dropped on a new press.
    EXPECT_NEAR (real (instrument, "joyX"), -0.5f, 2e-3f);
    EXPECT_NEAR (real (instrument, "joyY"), -0.5f, 2e-3f);
    mouse.up ({ 58.0f, 142.0f });
}

TEST (Joystick, APadWithoutAnInnerSquareLeavesTheParametersAlone)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    // None of these sides is expected to leave an inner square. Plain and Shift drags must
    // therefore keep the values set before and never produce a non-finite value.
    for (int side : { 16, 28, 32 })
    {
        pad.setBounds (0, 0, side, side);
        instrument.set ("joyX", 0.3f);
        instrument.set ("joyY", -0.3f);
        // A new rig mouse is made for each size, after setBounds has run.
        uirig::Mouse mouse (pad);
        mouse.down ({ 1.0f, 1.0f });
        mouse.drag ({ (float) side - 1.0f, (float) side - 1.0f });
        mouse.drag ({ (float) side, 0.0f }, uirig::keys::shift);
        mouse.up ({ (float) side, 0.0f });
        EXPECT_NEAR (real (instrument, "joyX"), 0.3f, 1e-4f) << side;
        EXPECT_NEAR (real (instrument, "joyY"), -0.3f, 1e-4f) << side;
        EXPECT_TRUE (std::isfinite (real (instrument, "joyX")));
    }
}

TEST (Joystick, ButtonsWriteTheRecordersRequestsAndMirrorItsState)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    qv::JoystickRecorder recorder;
    ui::Joystick pad (instrument.tree, "joyX", "joyY"), other (instrument.tree, "joyX", "joyY");
    pad.setRecorder (recorder);
    other.setRecorder (recorder);
    pad.setBounds (0, 0, 240, 266);

    // In JUCE, triggerClick posts the click asynchronously, so pump delivers it before the
    // recorder is checked.
    pad.rec.triggerClick();
    uirig::pump();
    EXPECT_TRUE (recorder.armed.load());
    // The second pad was never clicked. It learns the armed state from the recorder only on its
    // own tick.
    other.timerCallback();
    EXPECT_TRUE (other.rec.getToggleState());

    pad.timerCallback();
    // PLAY stays disabled while the recorder holds no take.
    EXPECT_FALSE (pad.play.isEnabled()); // nothing recorded yet

    uirig::publishTake (recorder, uirig::circleTake (200), false);
    pad.timerCallback();
    other.timerCallback();
    EXPECT_TRUE (pad.play.isEnabled());
    pad.play.triggerClick();
    uirig::pump();
    // Both pads write the same value into command, so a request from the second pad leaves it
    // unchanged.
    EXPECT_EQ (recorder.command.load(), 1);
    other.play.triggerClick();
    uirig::pump();
    EXPECT_EQ (recorder.command.load(), 1) << "the second pad writes the same request";

    // The recorder refuses: the next tick puts PLAY back.
    recorder.playing.store (false);
    // The toggle follows recorder.playing on each tick, not the pad's own click.
    pad.timerCallback();
    EXPECT_FALSE (pad.play.getToggleState());

    pad.sync.triggerClick();
    uirig::pump();
    EXPECT_TRUE (recorder.synced.load());

    // While the loop plays the knob follows the recorder, not the parameters.
    recorder.playing.store (true);
    uirig::publishJoystickOutput (recorder, 0.25f, -0.5f);
    pad.timerCallback();
    // shown now holds the recorder's published output instead of the joyX/joyY parameters.
    EXPECT_EQ (pad.shown, juce::Point<float> (0.25f, -0.5f));
}

TEST (Joystick, ALongTakeMirrorsAs256PointsKeepingFirstAndLastAndRefreshesOnLoadAndClear)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    qv::JoystickRecorder recorder;
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    pad.setRecorder (recorder);
    std::vector<qv::JoystickRecorder::Point> points;
    // The second value of each point runs evenly from -1 to 1 and is the one expected as path x.
    // After thinning to 256 points, the path must keep both ends exactly and step by 2/255 between
    // neighbours.
    for (int i = 0; i < 10000; ++i)
        points.push_back ({ 0.005f * (float) i, -1.0f + 2.0f * (float) i / 9999.0f, 0.5f });
    uirig::publishTake (recorder, points);
    pad.timerCallback();
    ASSERT_EQ (pad.path.size(), 256u);
    EXPECT_FLOAT_EQ (pad.path.front().x, -1.0f);
    EXPECT_FLOAT_EQ (pad.path.back().x, 1.0f);
    for (size_t k = 1; k < pad.path.size(); ++k)
        EXPECT_NEAR (pad.path[k].x - pad.path[k - 1].x, 2.0f / 255.0f, 1e-3f);

    // A loaded take (saved state, preset) replaces the drawn path; clearing empties it.
    const auto saved = recorder.toValueTree();
    uirig::publishTake (recorder, uirig::circleTake (20));
    pad.timerCallback();
    EXPECT_EQ (pad.path.size(), 20u);
    recorder.fromValueTree (saved);
    pad.timerCallback();
    EXPECT_EQ (pad.path.size(), 256u) << "a load moves the change counter";
    // An empty ValueTree clears the take.
    recorder.fromValueTree ({});
    pad.timerCallback();
    EXPECT_EQ (pad.path.size(), 0u) << "a clear moves the change counter";
}

TEST (Joystick, AStillStickEmptiesItsTrailOnePointPerTick)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    pad.setBounds (0, 0, 200, 200);
    for (int i = 1; i <= 20; ++i)
    {
        // Twenty ticks, each moving x by 0.04, leave 14 trail points. After that, each still tick
        // drops one point, so 14 still ticks empty the trail.
        instrument.set ("joyX", 0.04f * (float) i);
        pad.timerCallback();
    }
    EXPECT_EQ (pad.trail.size(), 14u);
    for (int tick = 0; tick < 14; ++tick)
        pad.timerCallback();
    EXPECT_TRUE (pad.trail.empty());
}

TEST (Joystick, DrawsTheKnobWhereTheValueIs)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    // A value of 0.5 maps to 100 + 0.5 * 84 = 142 across and 100 - 42 = 58 down. The box (133, 49,
    // 18, 18) is centred there, and (49, 133) is the mirrored point.
    instrument.set ("joyX", 0.5f);
    instrument.set ("joyY", 0.5f);
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    pad.setBounds (0, 0, 200, 200);
    const auto image = uirig::render (pad, ui::palette().background);
    const auto rose = ui::palette().rose;
    // The knob (18 px) sits at (142, 58); its opposite quadrant holds none of its colour.
    EXPECT_GT (uirig::countNear (image, rose, 60, { 133, 49, 18, 18 }), 40);
    EXPECT_EQ (uirig::countNear (image, rose, 60, { 49, 133, 18, 18 }), 0);
}

TEST (PhosphorScope, GainRisesSlowlyToItsCeilingAndFallsAtOnce)
{
    uirig::ThemeScope theme;
    float amplitude = 0.0f;
    const int length = 100;
    // The source sees later assignments to amplitude and length, so each frame uses their current
    // values.
    ui::PhosphorScope scope (uirig::sinePeriodSource (amplitude, length));
    scope.setBounds (0, 0, 216, 116);
    scope.takeFrame();
    EXPECT_FLOAT_EQ (scope.gain, 1000.0f) << "silence after no trace takes the ceiling at once";

    amplitude = 1.0f;
    scope.takeFrame();
    // A gain of 0.85 for amplitude 1 puts the loudest sample at 0.85 of the half-height.
    EXPECT_NEAR (scope.gain, 0.85f, 1e-4f) << "a loud signal is taken at once";
    amplitude = 0.0f;
    // In silence the gain grows by a constant factor of about 2.3 % per frame.
    for (int frame = 1; frame <= 5; ++frame)
    {
        const float before = scope.gain;
        scope.takeFrame();
        EXPECT_NEAR (scope.gain / before, 1.023293f, 1e-5f);
    }
    // Climbing from 0.85 to the 1000 ceiling at that factor takes about 307 frames, which fits
    // within the 400 run.
    for (int frame = 0; frame < 400; ++frame)
        scope.takeFrame();
    EXPECT_FLOAT_EQ (scope.gain, 1000.0f);

    // A loud signal at 0.85 of the half-height: the peak row of the trace.
    scope.resized();
    // The gain is at its 1000 ceiling and a loud signal is taken at once, so amplitude 0.5 gets
    // gain 1.7 and a peak of 0.85.
    amplitude = 0.5f;
    scope.takeFrame();
    const auto image = uirig::render (scope);
    const auto phosphor = ui::palette().phosphor;
    // Half-height 50 around y = 58: the peak reaches 58 - 42.5 = 15.5, never the clamp row above.
    EXPECT_GT (uirig::countNear (image, phosphor, 110, { 8, 14, 200, 4 }), 0);
    EXPECT_EQ (uirig::countNear (image, phosphor, 110, { 8, 0, 200, 11 }), 0);
}

TEST (PhosphorScope, TheTraceFadesWithoutASignalAndAResizeClearsIt)
{
    uirig::ThemeScope theme;
    const float amplitude = 0.8f;
    int length = 64;
    ui::PhosphorScope scope (uirig::sinePeriodSource (amplitude, length));
    scope.setBounds (0, 0, 216, 116);
    scope.takeFrame();
    auto maxAlpha = [&scope] {
        int best = 0;
        for (int y = 0; y < scope.image.getHeight(); ++y)
            for (int x = 0; x < scope.image.getWidth(); ++x)
                best = juce::jmax (best, (int) scope.image.getPixelAt (x, y).getAlpha());
        return best;
    };
    const int drawn = maxAlpha();
    EXPECT_GT (drawn, 0xE0);
    length = 1; // one sample is no trace
    scope.takeFrame();
    // One frame without a trace scales every alpha by about 0.72.
    EXPECT_NEAR (maxAlpha(), drawn * 0.72, 2.0);
    EXPECT_FALSE (scope.hadTrace);
    for (int frame = 0; frame < 14; ++frame)
        scope.takeFrame();
    // Fifteen frames at 0.72 leave 255 * 0.72^15 ≈ 1.8, which is below 3.
    EXPECT_LT (maxAlpha(), 3) << "gone after about half a second";

    length = 64;
    scope.takeFrame();
    // A new size leaves the image fully clear, even right after a trace was drawn.
    scope.setBounds (0, 0, 200, 100);
    EXPECT_EQ (maxAlpha(), 0);
}

TEST (PhosphorScope, AHiddenScopeDoesNotCallItsSourceAndOneWithoutASourceHasNoTimer)
{
    uirig::ThemeScope theme;
    int calls = 0;
    ui::PhosphorScope scope ([&calls] (float*, int) { ++calls; return 0; });
    scope.setBounds (0, 0, 100, 60);
    // The scope was never made visible, so its tick must not call the source.
    scope.timerCallback(); // never on screen
    EXPECT_EQ (calls, 0);
    // An empty function means there is no source, and then no timer should run.
    ui::PhosphorScope bare ({});
    EXPECT_FALSE (bare.isTimerRunning());
    EXPECT_TRUE (scope.isTimerRunning());
}

// The audio thread publishes the string and plays a take while the message
// thread mirrors both into a 16 px joystick and a scope.
TEST (JoystickAndScope, MirrorTheEngineWhileRendering)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    qv::JoystickRecorder recorder;
    qv::ScopeBuffer buffer;
    ui::Joystick pad (instrument.tree, "joyX", "joyY");
    pad.setRecorder (recorder);
    pad.setBounds (0, 0, 16, 16);
    ui::PhosphorScope scope ([&buffer] (float* out, int) { return buffer.read (out); });
    scope.setBounds (0, 0, 120, 60);
    uirig::publishTake (recorder, uirig::circleTake (400), true);

    std::atomic<bool> stop { false };
    // The audio thread writes 64 sine samples per pass into a 1024-slot ring, wrapping with &
    // 1023. It publishes them to the scope buffer and runs the recorder on a 64-sample block,
    // racing the message thread below.
    std::thread audio ([&] {
        std::vector<float> ring (1024), x (64), y (64);
        int write = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 64; ++i)
                ring[(size_t) ((write + i) & 1023)] = std::sin ((float) (write + i) * 0.05f);
            write = (write + 64) & 1023;
            buffer.publishPeriod (ring.data(), 1023, write, 200);
            qv::JoystickRecorder::Block block;
            block.numSamples = 64;
            recorder.process (block, x.data(), y.data());
        }
    });
    uirig::Mouse mouse (pad);
    // The message thread runs 200 ticks. Every 20th tick toggles PLAY synchronously and drags on
    // the 16 px pad, so recorder requests and parameter writes overlap the audio thread.
    for (int tick = 0; tick < 200; ++tick)
    {
        pad.timerCallback();
        scope.takeFrame();
        if (tick % 20 == 0)
        {
            pad.play.setToggleState (! pad.play.getToggleState(), juce::sendNotificationSync);
            mouse.down ({ 8, 8 });
            mouse.drag ({ 12, 3 });
            mouse.up ({ 12, 3 });
        }
    }
    stop.store (true);
    audio.join();
    EXPECT_TRUE (std::isfinite (real (instrument, "joyX")));
    EXPECT_LE (pad.path.size(), 256u);
    // One takeFrame per tick, so frameCount must reach exactly 200.
    EXPECT_EQ (scope.frameCount, 200);
}

} // namespace joystick_scope_test

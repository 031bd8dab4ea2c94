/*
 * Drives a parameter-bound knob with the kit's mouse and hand-made wheel events. It checks fine
 * drag with Shift and how that drag ends, Shift-wheel steps, and the return to the default,
 * counting host gestures each time. ui::fineDrag is one listener shared by every knob. While Shift
 * is held it makes a rotary knob's drag sensitivity ten times larger. Because the listener
 * outlives each knob, the tests check afterwards that the extent is back and that draggedSlider is
 * null. Each BoundKnob has its own rig, so knobs in one test share no parameter.
 */
#include "ui/EditorKit.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/controls/BoundControls.h"

namespace knob_interaction_test
{

namespace
{
using juce::ModifierKeys;

const ModifierKeys plain = uirig::keys::none;
const ModifierKeys shift = uirig::keys::shift;
const ModifierKeys alt = uirig::keys::alt;

// The kit's mouse on one knob, at the height of its middle; the shared
// fine-drag listener hears every event after the knob, as it would.
class Mouse
{
public:
    // The shared listener is registered after the knob, so it hears each event after the knob
    // does.
    explicit Mouse (juce::Slider& s) : mouse (s, { &ui::fineDrag() }) {}

    // y stays at 50, so only x moves, and a drag's distance is its change in x.
    void down (float x, ModifierKeys mods) { mouse.down ({ x, 50.0f }, mods); }
    void drag (float x, ModifierKeys mods) { mouse.drag ({ x, 50.0f }, mods); }
    void up (float x, ModifierKeys mods) { mouse.up ({ x, 50.0f }, mods); }
    void doubleClick (float x) { mouse.doubleClick ({ x, 50.0f }); }

    uirig::Mouse mouse;
};

struct BoundKnob
{
    // rig is declared before labelled, so the tree exists when the knob binds to it.
    BoundKnob() : labelled (rig.tree, "amount", "Amount", "How much")
    {
        labelled.setBounds (0, 0, 100, 120);
        // The value popup is a desktop window of its own; these tests have no screen.
        labelled.knob.setPopupDisplayEnabled (false, false, nullptr);
    }

    // Reads the raw parameter, not the slider, so each check sees what reached the host.
    float value() const { return rig.tree.getRawParameterValue ("amount")->load(); }

    uirig::ParameterRig rig;
    uirig::GestureCounter gestures { rig.processor };
    ui::LabelledKnob labelled;
};

juce::MouseWheelDetails wheel (float dx, float dy, bool reversed = false)
{
    return uirig::wheelDetails (dx, dy, reversed);
}
} // namespace

TEST (KnobInteraction, ShiftDragMovesATenthAsFar)
{
    BoundKnob normal, fine;
    // A drag of d pixels moves a 0..1 knob by d / extent. If the extent were 200, 20 pixels would
    // move 0.1, and with Shift 0.01.
    const int extent = normal.labelled.knob.getMouseDragSensitivity();

    Mouse a (normal.labelled.knob), b (fine.labelled.knob);
    a.down (0.0f, plain);
    a.drag (20.0f, plain);
    a.up (20.0f, plain);
    b.down (0.0f, shift);
    b.drag (20.0f, shift);
    b.up (20.0f, shift);

    const float normalMove = normal.value() - 0.25f, fineMove = fine.value() - 0.25f;
    EXPECT_NEAR (normalMove, 20.0f / (float) extent, 1e-4f);
    EXPECT_NEAR (fineMove, normalMove / 10.0f, 1e-4f);
    EXPECT_EQ (fine.labelled.knob.getMouseDragSensitivity(), extent) << "mouse-up restores the extent";
    EXPECT_EQ (ui::fineDrag().draggedSlider(), nullptr);

    // Each knob saw exactly one gesture, whether the drag was fine or not.
    for (auto* rig : { &normal, &fine })
    {
        EXPECT_EQ (rig->gestures.begins, 1);
        EXPECT_EQ (rig->gestures.ends, 1);
    }
}

TEST (KnobInteraction, ShiftPressedAndReleasedMidDragNeverJumps)
{
    BoundKnob k;
    // The first 20 pixels count in full and the 20 under Shift a tenth (2 / extent). The last 20
    // count in full again, with no jump at either flip.
    const float extent = (float) k.labelled.knob.getMouseDragSensitivity();
    Mouse m (k.labelled.knob);

    m.down (0.0f, plain);
    m.drag (20.0f, plain);
    const float afterNormal = k.value();
    EXPECT_NEAR (afterNormal, 0.25f + 20.0f / extent, 1e-4f);

    m.drag (20.0f, shift); // Shift goes down where the pointer is
    EXPECT_NEAR (k.value(), afterNormal, 1e-6f) << "no jump when Shift flips";
    m.drag (40.0f, shift);
    const float afterFine = k.value();
    EXPECT_NEAR (afterFine, afterNormal + 2.0f / extent, 1e-4f);

    m.drag (40.0f, plain); // and is released
    EXPECT_NEAR (k.value(), afterFine, 1e-6f);
    m.drag (60.0f, plain);
    EXPECT_NEAR (k.value(), afterFine + 20.0f / extent, 1e-4f);
    m.up (60.0f, plain);

    EXPECT_EQ (k.labelled.knob.getMouseDragSensitivity(), (int) extent);
    // Only closure is checked here, not how many gestures the flips opened.
    EXPECT_GE (k.gestures.begins, 1);
    EXPECT_EQ (k.gestures.begins, k.gestures.ends) << "every gesture the host saw was closed";
}

TEST (KnobInteraction, TwoDownsWithoutAnUpDoNotMultiplyTheSensitivityTwice)
{
    BoundKnob k;
    const int extent = k.labelled.knob.getMouseDragSensitivity();
    Mouse m (k.labelled.knob);
    m.down (0.0f, shift);
    m.down (0.0f, shift);
    // Still ten times, not a hundred: the second down must not scale an already scaled extent.
    EXPECT_EQ (k.labelled.knob.getMouseDragSensitivity(), extent * 10);
    m.up (0.0f, shift);
    EXPECT_EQ (k.labelled.knob.getMouseDragSensitivity(), extent);
}

TEST (KnobInteraction, FineDragEndsCleanlyWhenTheKnobIsGreyedOrRebuiltMidDrag)
{
    uirig::ThemeScope scope;
    {
        BoundKnob k;
        const int extent = k.labelled.knob.getMouseDragSensitivity();
        Mouse m (k.labelled.knob);
        m.down (0.0f, shift);
        // Greying mid-drag and then releasing still restores the extent and frees the listener.
        ui::setGreyed (k.labelled.knob, true);
        m.up (0.0f, shift);
        EXPECT_EQ (k.labelled.knob.getMouseDragSensitivity(), extent) << "greyed mid-drag";
        EXPECT_EQ (ui::fineDrag().draggedSlider(), nullptr);
    }
    {
        // The panel is rebuilt (or the editor closed) while the mouse holds a knob.
        uirig::ParameterRig rig;
        uirig::GestureCounter gestures (rig.processor);
        auto first = std::make_unique<ui::LabelledKnob> (rig.tree, "amount", "Amount", "");
        first->setBounds (0, 0, 100, 120);
        first->knob.setPopupDisplayEnabled (false, false, nullptr);
        Mouse m (first->knob);
        m.down (0.0f, shift);
        m.drag (10.0f, shift);
        EXPECT_EQ (gestures.begins, 1);
        // Destroying the knob while it is held ends the host gesture and leaves the shared
        // listener holding no slider.
        first.reset();
        EXPECT_EQ (gestures.ends, 1) << "the host saw the gesture closed";
        EXPECT_EQ (ui::fineDrag().draggedSlider(), nullptr);

        BoundKnob rebuilt;
        const int extent = rebuilt.labelled.knob.getMouseDragSensitivity();
        Mouse n (rebuilt.labelled.knob);
        // A stray up with no down, then a plain click, must leave the new knob's extent alone.
        n.up (0.0f, shift);
        n.down (0.0f, plain);
        n.up (0.0f, plain);
        EXPECT_EQ (rebuilt.labelled.knob.getMouseDragSensitivity(), extent);
    }
}

TEST (KnobInteraction, LinearSlidersAreNotMadeFiner)
{
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    linear.setBounds (0, 0, 200, 20);
    const int extent = linear.getMouseDragSensitivity();
    // A plain slider gets the shared listener only by hand, and it is removed at the end since the
    // listener outlives this slider.
    linear.addMouseListener (&ui::fineDrag(), false);
    Mouse m (linear);
    m.down (10.0f, shift);
    EXPECT_EQ (linear.getMouseDragSensitivity(), extent);
    EXPECT_EQ (ui::fineDrag().draggedSlider(), nullptr);
    m.up (10.0f, shift);
    linear.removeMouseListener (&ui::fineDrag());
}

TEST (KnobInteraction, ShiftWheelStepsOnePointFivePercentInOneGesture)
{
    BoundKnob k;
    auto& knob = k.labelled.knob;
    Mouse m (knob);
    // Builds a Shift-held event at the knob's centre with a timestamp of 1000000 + ms, so two
    // steps with the same time look like one event delivered twice.
    auto at = [&] (int ms) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f }, ModifierKeys::shiftModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, juce::Time (1000000 + ms), { 50.0f, 50.0f },
                                 juce::Time (1000000 + ms), 0, false);
    };

    struct Step
    {
        int time;
        juce::MouseWheelDetails details;
        float expectedMove;
    };
    // Each unit of delta moves 0.015 of the range: 1 gives +0.015 and -2 gives -0.03. A nonzero
    // deltaX wins over deltaY and moves by -deltaX, and reversed scrolling flips the sign. No
    // delta means no move and no gesture.
    const Step steps[] = {
        { 1, wheel (0.0f, 1.0f), 0.015f },
        { 1, wheel (0.0f, 1.0f), 0.0f }, // the same event delivered twice
        { 2, wheel (0.0f, -2.0f), -0.03f },
        { 3, wheel (1.0f, 0.2f), -0.015f }, // horizontal: moves by -deltaX
        { 4, wheel (0.0f, 1.0f, true), -0.015f }, // reversed scrolling
        { 5, wheel (0.0f, 0.0f), 0.0f },
    };
    for (const auto& s : steps)
    {
        const float before = k.value();
        const int beginsBefore = k.gestures.begins;
        knob.mouseWheelMove (at (s.time), s.details);
        EXPECT_NEAR (k.value() - before, s.expectedMove, 1e-5f) << "at time " << s.time;
        // Each step that moves opens and closes exactly one gesture.
        EXPECT_EQ (k.gestures.begins - beginsBefore, s.expectedMove != 0.0f ? 1 : 0);
        EXPECT_EQ (k.gestures.begins, k.gestures.ends);
    }

    // At the end of travel it stays put but still reports one gesture.
    knob.setValue (1.0, juce::sendNotificationSync);
    const int beginsBefore = k.gestures.begins;
    knob.mouseWheelMove (at (10), wheel (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (k.value(), 1.0f);
    EXPECT_EQ (k.gestures.begins - beginsBefore, 1);

    // Without Shift, or on a disabled knob, the framework's wheel applies.
    knob.setEnabled (false);
    const float before = k.value();
    // Disabled, the knob leaves the value where it was.
    knob.mouseWheelMove (at (11), wheel (0.0f, -1.0f));
    EXPECT_FLOAT_EQ (k.value(), before);
}

TEST (KnobInteraction, DoubleClickAndAltClickReturnToTheDefaultInOneGesture)
{
    BoundKnob k;
    Mouse m (k.labelled.knob);
    k.labelled.knob.setValue (0.9, juce::sendNotificationSync);

    int begins = k.gestures.begins;
    // The double-click arrives through downs and ups as well, so only balance and at least one new
    // gesture are checked.
    m.doubleClick (0.0f); // down, up, down, up, double-click
    EXPECT_FLOAT_EQ (k.value(), 0.25f) << "double-click";
    EXPECT_EQ (k.gestures.begins, k.gestures.ends);
    EXPECT_GT (k.gestures.begins, begins);

    k.labelled.knob.setValue (0.7, juce::sendNotificationSync);
    begins = k.gestures.begins;
    // Alt-click returns to the default 0.25 in exactly one gesture.
    m.down (0.0f, alt);
    m.up (0.0f, alt);
    EXPECT_FLOAT_EQ (k.value(), 0.25f) << "alt-click";
    EXPECT_EQ (k.gestures.begins - begins, 1);
    EXPECT_EQ (k.gestures.begins, k.gestures.ends);
}

} // namespace knob_interaction_test

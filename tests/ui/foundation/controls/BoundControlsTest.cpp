/*
 * Checks the parameter-bound knob, choice box and toggle. Each starts from its parameter, follows
 * host changes and writes user changes back. An id missing from the tree leaves the widget working
 * but unbound, with an error on stderr and no host gestures. The labelled knob splits its bounds
 * between a caption strip and the knob. Each test makes its ParameterRig and ThemeScope first, so
 * they outlive the widgets built on them.
 */
#include "ui/UiRig.h"

#include "ui/foundation/controls/BoundControls.h"

namespace bound_controls_test
{

TEST (BoundControls, EachWidgetFollowsAndWritesItsParameter)
{
    uirig::ParameterRig rig;
    uirig::ThemeScope scope;

    ui::LabelledKnob knob (rig.tree, "amount", "Amount", "How much");
    // The rig's "amount" parameter starts at 0.25, which the knob shows without any change being
    // sent.
    EXPECT_DOUBLE_EQ (knob.knob.getValue(), 0.25);
    EXPECT_EQ (knob.knob.getTooltip(), "How much");
    // The caption shows the given name in capitals.
    EXPECT_EQ (knob.caption.getText(), "AMOUNT");
    EXPECT_EQ (knob.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    rig.tree.getParameter ("amount")->setValueNotifyingHost (0.75f);
    // A host-side change reaches the knob through the message thread, so the dispatch loop runs
    // for 20 ms before the knob is read again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_DOUBLE_EQ (knob.knob.getValue(), 0.75);

    ui::AttachedChoice choice (rig.tree, "shape", { "Sine", "Square", "Saw" }, "Wave shape");
    EXPECT_EQ (choice.getNumItems(), 3);
    // Item ids count from 1 while the parameter counts choices from 0: selecting id 3 ("Saw")
    // stores 2.
    EXPECT_EQ (choice.getSelectedId(), 1);
    choice.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.tree.getRawParameterValue ("shape")->load(), 2.0f);

    ui::AttachedToggle toggle (rig.tree, "on", "On", juce::Colours::red, "Switch");
    EXPECT_TRUE (toggle.getClickingTogglesState());
    // The colour passed to the constructor becomes the toggle's on colour.
    EXPECT_EQ (toggle.findColour (juce::TextButton::buttonOnColourId), juce::Colours::red);
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.tree.getRawParameterValue ("on")->load(), 1.0f);
}

TEST (BoundControls, AnUnknownIdLeavesTheWidgetUnboundAndSaysSo)
{
    uirig::ParameterRig rig;
    uirig::ThemeScope scope;
    // Counts begin and end gestures on the processor, so the checks below can show that the
    // unbound widgets send none.
    uirig::GestureCounter gestures (rig.processor);

    // Only the three constructions are captured, so the errors found come from binding.
    testing::internal::CaptureStderr();
    ui::LabelledKnob knob (rig.tree, "noSuchKnob", "Nothing", {});
    ui::AttachedChoice choice (rig.tree, "noSuchChoice", { "A", "B" }, {});
    ui::AttachedToggle toggle (rig.tree, "noSuchToggle", "X", juce::Colours::red, {});
    const auto errors = testing::internal::GetCapturedStderr();

    // Each message carries a fixed prefix and names the id it could not find.
    EXPECT_NE (errors.find ("Quorvane: "), std::string::npos) << errors;
    EXPECT_NE (errors.find ("noSuchKnob"), std::string::npos) << errors;
    EXPECT_NE (errors.find ("noSuchChoice"), std::string::npos) << errors;
    EXPECT_NE (errors.find ("noSuchToggle"), std::string::npos) << errors;

    // With no attachment these changes stay in the widgets: no gesture reaches the host, and
    // "amount" keeps its 0.25.
    knob.knob.setValue (7.0, juce::sendNotificationSync);
    choice.setSelectedId (2, juce::sendNotificationSync);
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (gestures.changes, 0);
    EXPECT_FLOAT_EQ (rig.tree.getRawParameterValue ("amount")->load(), 0.25f);
}

TEST (BoundControls, LabelledKnobLayout)
{
    uirig::ParameterRig rig;
    uirig::ThemeScope scope;

    struct Case
    {
        const char* caption;
        int w, h;
        bool valueBox;
        juce::Rectangle<int> captionBounds, knobBounds;
        int boxWidth;
    };
    // Worked from the first row: a 13-pixel caption strip at the top leaves the knob 100 - 13 = 87
    // rows. The value box is the width less 4 (80 gives 76, 24 gives 20) but no less than 20, so a
    // 10-wide knob still gets 20. At 10 x 10 the caption takes every row, and the knob is left 0
    // high at y 10. An empty caption hides the label and gives the knob the whole area. Without a
    // value box the width is still set, but the position is NoTextBox.
    const Case cases[] = {
        { "Decay", 80, 100, true, { 0, 0, 80, 13 }, { 0, 13, 80, 87 }, 76 },
        { "", 80, 100, true, {}, { 0, 0, 80, 100 }, 76 },
        { "Decay", 24, 60, true, { 0, 0, 24, 13 }, { 0, 13, 24, 47 }, 20 },
        { "Decay", 10, 10, true, { 0, 0, 10, 10 }, { 0, 10, 10, 0 }, 20 },
        { "Decay", 80, 100, false, { 0, 0, 80, 13 }, { 0, 13, 80, 87 }, 76 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.caption) + " " + juce::String (c.w) + "x" + juce::String (c.h));
        ui::LabelledKnob knob (rig.tree, "amount", c.caption, {});
        knob.showValueBox = c.valueBox;
        knob.setBounds (0, 0, c.w, c.h);
        knob.resized();
        EXPECT_EQ (knob.caption.isVisible(), juce::String (c.caption).isNotEmpty());
        // An empty caption's bounds are not checked, since its row in the table holds none.
        if (knob.caption.isVisible())
        {
            EXPECT_EQ (knob.caption.getBounds(), c.captionBounds);
        }
        EXPECT_EQ (knob.knob.getBounds(), c.knobBounds);
        EXPECT_EQ (knob.knob.getTextBoxPosition(), c.valueBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox);
        EXPECT_EQ (knob.knob.getTextBoxWidth(), c.boxWidth);
    }
}

} // namespace bound_controls_test

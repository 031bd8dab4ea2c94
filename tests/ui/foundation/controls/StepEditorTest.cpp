/*
 * Checks how the StepEditor maps a mouse position to a step and a value. It also checks that a
 * drag across steps gives each step its own host gesture. An empty step list or a zero size must
 * give neither a failure nor a non-finite value. The last tests check how steps and the PeakMeter
 * draw under Night and Vintage. The step parameters come from the rig, and each test reads them
 * back after the mouse or a render.
 */
#include "ui/EditorKit.h"

#include "ui/foundation/controls/StepEditor.h"
#include "ui/panel/OrvoEditor.h"

namespace step_editor_test
{

TEST (StepEditor, DrawingAcrossStepsGivesEachStepItsOwnGesture)
{
    uirig::ParameterRig rig;
    uirig::ThemeScope scope;
    uirig::GestureCounter gestures (rig.processor);
    auto steps = rig.stepParameters();
    ui::StepEditor editor (steps, juce::Colours::orange);
    // x maps as (x - 4) / 10, clamped to the steps: -20 gives 0, 500 gives 15, and 4 + 25 = 29
    // gives 2.5, which is step 2.
    editor.setBounds (0, 0, 168, 40); // inner 160 x 32: ten pixels per step

    EXPECT_EQ (editor.stepAt (-20.0f), 0) << "left of the first bar";
    EXPECT_EQ (editor.stepAt (500.0f), 15) << "right of the last bar";
    EXPECT_EQ (editor.stepAt (4.0f + 10.0f * 2.5f), 2);

    uirig::Mouse mouse (editor);
    // x 25, 35, 45 and 55 fall in steps 2 to 5. y maps down from the inner top at 4: 4 gives 1, 20
    // gives (36 - 20) / 32 = 0.5, 36 gives 0, and -50 clamps to 1.
    mouse.dragAlong ({ { 25.0f, 4.0f },     // step 2 at the top
                       { 35.0f, 20.0f },    // step 3 halfway
                       { 45.0f, 36.0f },    // step 4 at the bottom
                       { 55.0f, -50.0f } }); // step 5 above the area

    EXPECT_FLOAT_EQ (steps[2]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (steps[3]->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (steps[4]->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (steps[5]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (steps[6]->getValue(), 0.5f) << "untouched";

    const std::vector<juce::String> expected { "begin 6", "end 6", "begin 7", "end 7", "begin 8", "end 8", "begin 9", "end 9" };
    // There is one begin and end pair per step touched, closed before the next opens; step n is
    // parameter n + 4.
    EXPECT_EQ (gestures.events, expected); // steps start at parameter index 4

    // After the double-click, step 3 reads 0.5 and every gesture is closed.
    mouse.doubleClick ({ 35.0f, 10.0f });
    EXPECT_FLOAT_EQ (steps[3]->getValue(), 0.5f);
    EXPECT_EQ (gestures.begins, gestures.ends);
}

TEST (StepEditor, ZeroSizeOrNoStepsNeverDividesByZero)
{
    uirig::ParameterRig rig;
    uirig::ThemeScope scope (ui::ThemeName::Vintage);

    ui::StepEditor empty ({}, juce::Colours::orange);
    empty.setBounds (0, 0, 100, 40);
    uirig::Mouse (empty).doubleClick ({ 10.0f, 10.0f });
    // With no steps, stepAt answers -1, and neither the double-click nor the render may fail.
    EXPECT_EQ (empty.stepAt (10.0f), -1);
    uirig::render (empty);

    auto steps = rig.stepParameters();
    ui::StepEditor tiny (steps, juce::Colours::orange);
    tiny.setBounds (0, 0, 0, 0);
    // At 0 x 0 the click must leave every value finite.
    uirig::Mouse (tiny).click ({ 0.0f, 0.0f });
    for (auto* step : steps)
        EXPECT_TRUE (std::isfinite (step->getValue()));
    uirig::render (tiny);
}

TEST (StepEditor, SegmentedBarsInVintageFlatBarsOtherwise)
{
    uirig::ParameterRig rig;
    auto steps = rig.stepParameters();
    steps[0]->setValueNotifyingHost (1.0f);
    steps[1]->setValueNotifyingHost (0.0f);
    const auto colour = juce::Colour (0xFFE6ABB2);

    {
        uirig::ThemeScope scope (ui::ThemeName::Night);
        ui::StepEditor editor (steps, colour);
        editor.setBounds (0, 0, 168, 40);
        const auto image = uirig::render (editor);
        // x 9 lies in step 0 (x 4 to 14), where a full step is exactly the given colour.
        EXPECT_EQ (image.getPixelAt (9, 20), colour) << "step 0 full, opaque on every fourth step";
        EXPECT_EQ (image.getPixelAt (19, 20), ui::palette().surface) << "step 1 empty shows the track";
    }
    {
        OrvoEditor::installVintageCharacter();
        uirig::ThemeScope scope (ui::ThemeName::Vintage);
        ui::setVintageCharacter (nullptr);
        ui::StepEditor editor (steps, colour);
        // The inner height is 32, and 32 / 5 = 6.4.
        editor.setBounds (0, 0, 168, 40); // H = 32: five segments of 6.4 px
        const auto image = uirig::render (editor);
        // Gaps between segments show the screen behind them.
        int changes = 0;
        // Walks down column 9 from y 5 to 36, counting where neighbouring pixels differ; five lit
        // segments with gaps give at least 8 edges.
        for (int y = 5; y < 36; ++y)
            changes += image.getPixelAt (9, y) != image.getPixelAt (9, y + 1) ? 1 : 0;
        EXPECT_GE (changes, 8);
        EXPECT_GT (uirig::countNear (image, colour, 4), 20) << "lit segments of step 0";
    }
}

TEST (PeakMeter, VintageSegmentsAndFlatGradientBars)
{
    {
        OrvoEditor::installVintageCharacter();
        uirig::ThemeScope scope (ui::ThemeName::Vintage);
        ui::setVintageCharacter (nullptr);
        ui::PeakMeter meter;
        // 70 rows hold the 20 segments, and a left level of 1.0 lights every left segment.
        meter.setBounds (0, 0, 22, 70); // 20 segments
        meter.left = 1.0f;
        const auto image = uirig::render (meter);
        const auto& p = ui::palette();
        // x 5 is in the left bar and x 16 in the right. The lit bottom segment is green brightened
        // by 0.2, and the lit top one is the clip colour brightened. The unlit right bar's bottom
        // is a dimmed, desaturated green.
        EXPECT_EQ (image.getPixelAt (5, 68), p.green.brighter (0.2f)) << "lit bottom segment";
        EXPECT_EQ (image.getPixelAt (5, 1), p.clip.brighter (0.2f)) << "lit clip segment";
        EXPECT_EQ (image.getPixelAt (16, 68), p.green.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.2f));
    }
    {
        uirig::ThemeScope scope (ui::ThemeName::Night);
        ui::PeakMeter meter;
        meter.setBounds (0, 0, 22, 70);
        meter.left = 0.0f;
        meter.right = 0.5f;
        const auto image = uirig::render (meter);
        // In Night the bars are flat. A level of 0 shows only the well, and 0.5 fills the right
        // bar at y 60 but not at y 20.
        EXPECT_EQ (image.getPixelAt (5, 60), ui::palette().well) << "a level of 0 shows no bar";
        EXPECT_NE (image.getPixelAt (16, 60), ui::palette().well);
        EXPECT_EQ (image.getPixelAt (16, 20), ui::palette().well) << "above the level";
    }
}

} // namespace step_editor_test

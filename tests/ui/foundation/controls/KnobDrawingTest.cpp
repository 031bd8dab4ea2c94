/*
 * Renders a rotary Knob under the Night, Panel and Vintage themes and counts pixels near palette
 * colours. These counts check where the value arc starts, when the modulation ring shows, how the
 * skirt colour tints the body, and that the Panel pointer and popup text stay readable. One test
 * drives ModulationTracker on its own, checking its window of readings and when it asks for a
 * repaint. KnobImage sets up every knob the same way so counts compare across cases, and each case
 * makes its ThemeScope before the knobs that borrow its look.
 */
#include "ui/UiRig.h"

#include "ui/foundation/controls/Knob.h"

namespace knob_drawing_test
{

namespace
{
// A 120 x 120 rotary knob with no text box, drawn with the scope's look and feel over the palette
// background. Its centre is at x 60, which the 58-wide strips in the checks stay left of.
struct KnobImage
{
    explicit KnobImage (uirig::ThemeScope& scope, double minimum, double maximum, double value)
    {
        // The destructor clears this again, so the knob never keeps the look's address past this
        // object; the scope is made first and so outlives it.
        knob.setLookAndFeel (&scope.look);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (minimum, maximum);
        // dontSendNotification sets the value without calling any listener.
        knob.setValue (value, juce::dontSendNotification);
        knob.setBounds (0, 0, 120, 120);
    }
    ~KnobImage() { knob.setLookAndFeel (nullptr); }

    juce::Image draw() { return uirig::render (knob, ui::palette().background); }

    ui::Knob knob;
};
} // namespace

TEST (KnobDrawing, ValueArcGrowsFromZeroOnABipolarKnobAndFromTheStartOtherwise)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        SCOPED_TRACE ((int) theme);
        const auto accent = ui::palette().accent;

        // On a -1..1 range the arc starts at 0, so a value of 0 draws none of it.
        KnobImage centred (scope, -1.0, 1.0, 0.0);
        EXPECT_EQ (uirig::countNear (centred.draw(), accent, 8), 0) << "bipolar at 0 draws no value arc";

        KnobImage half (scope, -1.0, 1.0, 0.5);
        const auto halfImage = half.draw();
        // At 0.5 the arc runs clockwise from the top, and the strip left of the centre must hold
        // none of it.
        const int halfArc = uirig::countNear (halfImage, accent, 8);
        EXPECT_GT (halfArc, 40);
        // The arc lies right of the centre: from 12 o'clock towards 3 o'clock.
        EXPECT_EQ (uirig::countNear (halfImage, accent, 8, { 0, 0, 58, 120 }), 0);

        KnobImage unipolar (scope, 0.0, 1.0, 0.5);
        const auto unipolarImage = unipolar.draw();
        // On a 0..1 range the arc starts at the start angle, which lies left of the centre, so
        // half travel puts some of it in the left strip.
        EXPECT_GT (uirig::countNear (unipolarImage, accent, 8, { 0, 0, 58, 120 }), 20) << "from the start angle";

        KnobImage disabled (scope, 0.0, 1.0, 0.8);
        disabled.knob.setEnabled (false);
        EXPECT_EQ (uirig::countNear (disabled.draw(), accent, 8), 0) << "disabled knob shows no value arc";
    }
}

TEST (KnobDrawing, ModulationRingOnlyAboveARangeOfTwoThousandthsAndNeverWhenDisabled)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        SCOPED_TRACE ((int) theme);
        const auto& p = ui::palette();
        // The ring is the modulation colour laid over the well, at alpha 0x99 in Vintage and 0x80
        // in the others. Counting near it finds ring pixels, not the pure modulation colour of the
        // dot and pointer.
        const auto ring = uirig::over (p.well, p.modulation, theme == ui::ThemeName::Vintage ? 0x99 : 0x80);

        KnobImage none (scope, 0.0, 1.0, 0.0);
        const auto plain = none.draw();
        EXPECT_EQ (uirig::countNear (plain, p.modulation, 10), 0);

        KnobImage wide (scope, 0.0, 1.0, 0.0);
        // A reading of value 0.5 sweeping 0.2 to 0.8 gives a range of 0.6; false keeps the
        // tracker's window as it is.
        wide.knob.tracker.update (ui::ModulationTracker::Reading { 0.5f, 0.2f, 0.8f }, false);
        const auto wideImage = wide.draw();
        EXPECT_GT (uirig::countNear (wideImage, ring, 10), 60) << "a swept range draws its arc";
        EXPECT_GT (uirig::countNear (wideImage, p.modulation, 10), 5) << "and the dot and pointer";

        KnobImage narrow (scope, 0.0, 1.0, 0.0);
        // 0.501 - 0.499 = 0.002, which is not above the threshold, so fewer than 8 ring pixels may
        // show while the dot and pointer still draw.
        narrow.knob.tracker.update (ui::ModulationTracker::Reading { 0.5f, 0.499f, 0.501f }, false);
        const auto narrowImage = narrow.draw();
        EXPECT_LT (uirig::countNear (narrowImage, ring, 10), 8) << "a range of 0.002 draws no arc";
        EXPECT_GT (uirig::countNear (narrowImage, p.modulation, 10), 5) << "but still the dot and pointer";

        KnobImage disabled (scope, 0.0, 1.0, 0.0);
        disabled.knob.tracker.update (ui::ModulationTracker::Reading { 0.5f, 0.2f, 0.8f }, false);
        // Disabling after the reading hides the ring as well as the dot and pointer.
        disabled.knob.setEnabled (false);
        const auto disabledImage = disabled.draw();
        EXPECT_EQ (uirig::countNear (disabledImage, p.modulation, 10), 0);
        EXPECT_LT (uirig::countNear (disabledImage, ring, 10), 8);
    }
}

TEST (KnobDrawing, PlainSlidersNeverShowModulationAndSkirtColourTintsTheBody)
{
    uirig::ThemeScope scope (ui::ThemeName::Night);
    // A plain juce::Slider under the same look has no tracker, and it draws no modulation colour.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&scope.look);
    slider.setBounds (0, 0, 120, 120);
    EXPECT_EQ (uirig::countNear (uirig::render (slider), ui::palette().modulation, 10), 0);
    slider.setLookAndFeel (nullptr);

    KnobImage tinted (scope, 0.0, 1.0, 0.0);
    const auto skirt = juce::Colour (0xFF5B8DEF);
    // The skirt colour is read from the component's properties as an int64 ARGB value.
    tinted.knob.getProperties().set (ui::skirtColourProperty, (juce::int64) skirt.getARGB());
    const auto image = tinted.draw();
    // Just inside the skirt's top edge the colour is the skirt brightened.
    const auto nearTop = image.getPixelAt (60, 25);
    // The skirt colour's blue far exceeds its red, so the brightened tint must keep blue at least
    // 40 above red.
    EXPECT_GT (nearTop.getBlue(), nearTop.getRed() + 40) << nearTop.toDisplayString (true);
}

TEST (ModulationTracker, WindowsTheLast36ReadingsAndRepaintsOnlyOnVisibleMoves)
{
    ui::ModulationTracker tracker;
    int changes = 0;
    tracker.onChange = [&] { ++changes; };

    // With nothing shown, an empty update changes nothing and asks for no repaint.
    tracker.update (std::nullopt, false);
    EXPECT_EQ (changes, 0) << "nothing shown, nothing fed";

    tracker.update (ui::ModulationTracker::Reading { 0.5f, 0.5f, 0.5f }, false);
    EXPECT_EQ (changes, 1) << "a first reading always repaints";

    tracker.update (ui::ModulationTracker::Reading { 0.9f, 0.9f, 0.95f }, false); // a short peak
    EXPECT_FLOAT_EQ (tracker.maximum, 0.95f);
    // The peak plus these 35 readings fill the 36-reading window, so the peak still sets the
    // maximum; one more reading pushes it out.
    for (int i = 0; i < 35; ++i)
        tracker.update (ui::ModulationTracker::Reading { 0.5f, 0.5f, 0.5f }, false);
    EXPECT_FLOAT_EQ (tracker.maximum, 0.95f) << "still inside the window";
    tracker.update (ui::ModulationTracker::Reading { 0.5f, 0.5f, 0.5f }, false);
    EXPECT_FLOAT_EQ (tracker.maximum, 0.5f) << "36 readings later the peak is gone";

    const int before = changes;
    // true restarts the window at this reading, so the minimum becomes 0.5009. The value moved by
    // 0.0009, under a thousandth, so there is no repaint.
    tracker.update (ui::ModulationTracker::Reading { 0.5009f, 0.5009f, 0.5009f }, true);
    EXPECT_EQ (changes, before) << "a move within a thousandth does not repaint";
    EXPECT_FLOAT_EQ (tracker.minimum, 0.5009f) << "reset restarts the window";

    // After another restart the window holds only this reading's own range.
    tracker.update (ui::ModulationTracker::Reading { 0.3f, 0.1f, 0.4f }, true);
    EXPECT_FLOAT_EQ (tracker.minimum, 0.1f);
    EXPECT_FLOAT_EQ (tracker.maximum, 0.4f);

    tracker.update (std::nullopt, false);
    EXPECT_FALSE (tracker.reading.has_value());
    // There are two repaints since before: the 0.3 reading moved visibly, and the clearing removed
    // the reading.
    EXPECT_EQ (changes, before + 2);
}

// In Panel, the popup text colour is found through the knob with its parents' colours allowed, and
// it must reach 4.5:1 against the bubble's background. Tooltips keep the text colour, and the
// pointer must reach 3:1 on both dark parts of the cap. The other themes use the text colour for
// both.
TEST (KnobDrawing, InPanelThePointerAndTheDragPopupReadOnTheKnobsDarkParts)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        SCOPED_TRACE ((int) theme);
        const auto& p = ui::palette();
        ui::Knob knob;
        const auto popupText = knob.findColour (juce::TooltipWindow::textColourId, true);
        const auto popupWell = scope.look.findColour (juce::BubbleComponent::backgroundColourId);
        if (theme != ui::ThemeName::Panel)
        {
            EXPECT_EQ (popupText, p.text) << "the other themes keep their colours";
            EXPECT_EQ (p.knobPointer, p.text);
            continue;
        }
        EXPECT_GE (uirig::contrastRatio (popupText, popupWell), 4.5);
        EXPECT_EQ (scope.look.findColour (juce::TooltipWindow::textColourId), p.text) << "tooltips keep the text colour";
        EXPECT_GE (uirig::contrastRatio (p.knobPointer, p.knobEdgeDark), 3.0);
        EXPECT_GE (uirig::contrastRatio (p.knobPointer, p.knobFaceDark), 3.0);

        // Drawn: at the top of its travel the pointer crosses the cap's dark
        // lower right; at the bottom that part is bare. Compare pixel by pixel.
        KnobImage bottom (scope, 0.0, 1.0, 0.0), top (scope, 0.0, 1.0, 1.0);
        const auto bare = bottom.draw(), pointed = top.draw();
        int readable = 0;
        // Scans the square from 62 to 99 on each axis, just below and right of the centre. More
        // than 15 of its pixels must differ at 3:1 contrast between the two images.
        for (int y = 62; y < 100; ++y)
            for (int x = 62; x < 100; ++x)
                readable += uirig::contrastRatio (pointed.getPixelAt (x, y), bare.getPixelAt (x, y)) >= 3.0 ? 1 : 0;
        EXPECT_GT (readable, 15);
    }
}

} // namespace knob_drawing_test

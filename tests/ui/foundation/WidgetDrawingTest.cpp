/*
 * Checks PanelLookAndFeel's layout and drawing: where a combo box's text label sits for its width,
 * Vintage key-cap buttons and their lamps, where tooltips open relative to the pointer and the
 * screen area, and Vintage scrollbars. VintageScope gives a look already carrying the instrument's
 * Vintage colours. drawButton renders one button through a given look.
 */
#include "ui/UiRig.h"

#include "ui/panel/OrvoEditor.h"

namespace widget_drawing_test
{

namespace
{
struct VintageScope
{
    // The scope member is built first, in its default theme. Then the hook goes in, Vintage is
    // chosen so the palette gets the instrument's colours, and applyPalette copies them into the
    // look's colour IDs. The hook is cleared last so later tests do not inherit it.
    VintageScope()
    {
        OrvoEditor::installVintageCharacter();
        ui::setTheme (ui::ThemeName::Vintage);
        scope.look.applyPalette();
        ui::setVintageCharacter (nullptr);
    }
    uirig::ThemeScope scope;
};

juce::Image drawButton (ui::PanelLookAndFeel& look, juce::TextButton& button)
{
    // The look is attached only for the render and detached after, so the button holds no pointer
    // to it once the helper returns.
    button.setLookAndFeel (&look);
    auto image = uirig::render (button);
    button.setLookAndFeel (nullptr);
    return image;
}
} // namespace

TEST (WidgetDrawing, ComboBoxTextSitsByTheBoxWidth)
{
    uirig::ThemeScope scope;
    struct Case
    {
        int width;
        juce::Rectangle<int> bounds;
        juce::BorderSize<int> border;
        float minimumScale;
    };
    // At 59 px the label moves to x 0, gets a narrow left border and may squeeze to 0.7. At 60 px
    // it is inset by 2 with 5 px side borders and a 0.75 minimum scale.
    const Case cases[] = { { 59, { 0, 1, 47, 18 }, { 1, 3, 1, 1 }, 0.7f }, { 60, { 2, 1, 44, 18 }, { 1, 5, 1, 5 }, 0.75f } };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setSize (c.width, 20);
        juce::Label label;
        scope.look.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.bounds) << c.width;
        EXPECT_EQ (label.getBorderSize(), c.border) << c.width;
        EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), c.minimumScale);
    }
}

TEST (WidgetDrawing, VintageKeyCapsShowALampOnlyWhenTheyToggle)
{
    VintageScope vintage;
    auto& look = vintage.scope.look;
    const auto& p = ui::palette();

    juce::TextButton momentary ("Init");
    momentary.setSize (80, 22);
    const auto plain = drawButton (look, momentary);
    // With a tolerance of 8, no pixel of a momentary button is near the dim lamp colour.
    EXPECT_EQ (uirig::countNear (plain, p.clip.withMultipliedBrightness (0.35f), 8), 0) << "no lamp";
    EXPECT_EQ (plain.getPixelAt (40, 18), p.ivory) << "an ivory cap";

    juce::TextButton toggle ("Limiter");
    toggle.setClickingTogglesState (true);
    toggle.setSize (80, 22); // lamp 5.28 px at (4, 4)
    const auto off = drawButton (look, toggle);
    EXPECT_EQ (off.getPixelAt (6, 6), p.clip.withMultipliedBrightness (0.35f)) << "a dim lamp";

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = drawButton (look, toggle);
    EXPECT_EQ (on.getPixelAt (40, 18), p.keyDown) << "a pressed cap";
    EXPECT_GT (uirig::countNear (on, p.clip, 8), 3) << "a lit red lamp";

    // The component ID liveKey swaps the red lamp for a green one.
    toggle.setComponentID ("liveKey");
    const auto live = drawButton (look, toggle);
    EXPECT_GT (uirig::countNear (live, p.lcdSpare, 8), 3) << "LIVE's lamp is green";
    EXPECT_EQ (uirig::countNear (live, p.clip, 8), 0);
}

TEST (WidgetDrawing, TooltipsOpenAwayFromTheNearestEdgesAndStayInside)
{
    uirig::ThemeScope scope;
    auto& look = scope.look;
    const juce::Rectangle<int> area (0, 0, 1000, 800);

    const auto topLeft = look.getTooltipBounds ("Decay", { 100, 100 }, area);
    // From the pointer at (100, 100), the tip opens 24 px right and 6 px below it.
    EXPECT_EQ (topLeft.getX(), 124);
    EXPECT_EQ (topLeft.getY(), 106);

    const auto bottomRight = look.getTooltipBounds ("Decay", { 900, 700 }, area);
    EXPECT_EQ (bottomRight.getRight(), 900 - 12) << "ends 12 px left of the mouse";
    EXPECT_EQ (bottomRight.getBottom(), 700 - 6) << "ends 6 px above the mouse";

    const juce::String longText ("A help text long enough that it cannot fit on one line of three hundred and twenty "
                                 "pixels, so it wraps onto several lines instead of running off the screen.");
    const auto wrapped = look.getTooltipBounds (longText, { 100, 100 }, area);
    // Long text wraps to several lines instead of growing wide.
    EXPECT_LE (wrapped.getWidth(), 320 + 18);
    EXPECT_GT (wrapped.getHeight(), 2 * 15);

    const auto narrow = look.getTooltipBounds (longText, { 50, 50 }, { 0, 0, 200, 300 });
    // In a 200 px area the wrapped tip is pushed to the left edge and clamped to the area's full
    // width.
    EXPECT_EQ (narrow.getX(), 0);
    EXPECT_EQ (narrow.getWidth(), 200) << "clamped to the area";
}

TEST (WidgetDrawing, DisplayStyleScrollBarsShowOnlyAThumbLitWhileHovered)
{
    VintageScope vintage;
    auto& look = vintage.scope.look;
    const auto& p = ui::palette();
    juce::ScrollBar bar (true);
    // The thumb starts at 20 and is 30 long, so y 35 is inside it and y 80 is outside. The two
    // renders differ only in the hover argument.
    const auto idle = uirig::renderWith (12, 100, [&] (juce::Graphics& g) { look.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 30, false, false); });
    EXPECT_EQ (idle.getPixelAt (6, 35), p.traceDim);
    EXPECT_EQ (idle.getPixelAt (6, 80).getAlpha(), 0) << "no track";
    const auto hovered = uirig::renderWith (12, 100, [&] (juce::Graphics& g) { look.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 30, true, false); });
    EXPECT_EQ (hovered.getPixelAt (6, 35), p.lcdInk);
}

} // namespace widget_drawing_test

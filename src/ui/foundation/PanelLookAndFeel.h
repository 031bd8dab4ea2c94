#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/ComponentProperties.h"

namespace ui
{
/** Knobs draw the Vintage body (lit black skirt, coloured ring, knurled
    cap) in the Vintage theme. Set by the editor's creation. */
extern bool vintageKnob;

/** Popup-menu section headings take the family's engraved style in every
    theme once an editor exists. */
bool& familyMenuHeadingsEverywhere();

// The look reads a knob's skirtColourProperty (packed ARGB) and a text
// button's accentKeyProperty (bool), both in ComponentProperties.h; the LIVE
// switch is found by its component ID "liveKey".

/** The one look of the editor: colours from the current palette, fonts from
    the embedded typefaces, and the knob, key cap and display styles. */
class PanelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PanelLookAndFeel();
    ~PanelLookAndFeel() override;

    /** Copies the current palette into the colour ids; no repaint. Selected
        text in every text field and value box reads on its highlight at
        selectedTextContrast or more, with the keyboard focus or without. */
    void applyPalette();
    static constexpr double selectedTextContrast = 4.5;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    /** The alert's sign stands in the column the window keeps for it, left
        of the text, not under the text's first letters. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    /** Where drawAlertBox puts an alert's sign, in the window's coordinates. */
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> windowBounds);

    /** The font of a slider's value box. */
    virtual juce::Font readoutFontFor (juce::Slider&);

private:
    void useDisplayWindows();
    void makeSelectedTextRead();
    void drawVintageKnobBody (juce::Graphics&, juce::Slider&, juce::Point<float> centre, float R, float tw,
                              float pw, float br, float valueAngle, float modulationAngle, bool showModulation);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLookAndFeel)
};
} // namespace ui

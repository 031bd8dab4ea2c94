/*
 * Builds three kinds of control bound by parameter id to an AudioProcessorValueTreeState: a
 * captioned rotary knob, a combo box and a toggle button. Each constructor checks the id with
 * parameterExists and only then creates its framework attachment, so a missing id leaves a working
 * but unbound control and one line on standard error. Each destructor drops the attachment
 * explicitly before the widget goes. The knob's destructor also closes any host gesture still open
 * and unhooks the shared fine-drag listener that the knob registered.
 */
#include "ui/foundation/controls/BoundControls.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <iostream>

namespace ui
{
bool parameterExists (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const char* control)
{
    if (tree.getParameter (parameterId) != nullptr)
        return true;
    std::cerr << "Quorvane: " << control << " left unbound: no parameter \"" << parameterId << "\"" << std::endl;
    return false;
}

LabelledKnob::LabelledKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                            const juce::String& captionText, const juce::String& help)
    : parameterId (id)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 14);
    knob.setTooltip (help);
    knob.setPopupDisplayEnabled (true, false, nullptr);
    // The shared FineDrag listener makes a shift-held drag on this rotary knob ten times finer;
    // the destructor removes it again.
    knob.addMouseListener (&fineDrag(), false);
    knob.getProperties().set ("fineDrag", (juce::int64) reinterpret_cast<std::uintptr_t> (&fineDrag()));

    if (palette().lcdWindows)
        knob.setColour (juce::TooltipWindow::textColourId, palette().lcdInk);

    if (parameterExists (tree, parameterId, "knob"))
    {
        // Kept only so the destructor can still end a gesture once the attachment is gone.
        parameter = tree.getParameter (parameterId);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, knob);
    }

    addAndMakeVisible (knob);

    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (fonts::engraved (palette().captionSize (11.5f), false));
    caption.setColour (juce::Label::textColourId, palette().textDim);
    caption.setMinimumHorizontalScale (0.7f);
    caption.setInterceptsMouseClicks (false, false);
    caption.setText (captionText.toUpperCase(), juce::dontSendNotification);
    caption.setVisible (captionText.isNotEmpty());

    // Runs after the caption's visibility is set, because resized reserves caption height only for
    // a visible caption.
    resized();
    addChildComponent (caption);
}

LabelledKnob::~LabelledKnob()
{
    // A knob that goes while the mouse still holds it (the editor closed or
    // the panel rebuilt mid-drag) closes the host gesture it opened; once the
    // attachment is gone nobody else could.
    if (attachment != nullptr && knob.isBeingDragged())
        parameter->endChangeGesture();
    attachment.reset();
    knob.removeMouseListener (&fineDrag());
}

void LabelledKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    int c = 0;
    if (caption.isVisible())
    {
        // The caption takes at most 13 pixels: at h = 40 it gets 13 and the knob 27; at h = 10 the
        // caption takes all ten.
        c = juce::jmin (h, 13);
        caption.setBounds (0, 0, w, c);
    }

    // The value box is 4 pixels narrower than the component but never under 20: w = 10 gives 24 -
    // 4 = 20.
    knob.setTextBoxStyle (showValueBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false,
                          juce::jmax (w, 24) - 4, 14);
    knob.setBounds (0, c, w, h - c);
}

AttachedChoice::AttachedChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                const juce::StringArray& itemNames, const juce::String& help)
    : juce::ComboBox (juce::String())
{
    // Item ids start at 1 because a ComboBox keeps 0 for no selection; the attachment maps choice
    // index i to id i + 1.
    addItemList (itemNames, 1);
    setTooltip (help);
    if (parameterExists (tree, parameterId, "choice"))
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, *this);
}

AttachedChoice::~AttachedChoice() { attachment.reset(); }

AttachedToggle::AttachedToggle (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                const juce::String& buttonText, juce::Colour litColour, const juce::String& help)
    : juce::TextButton (juce::String())
{
    setButtonText (buttonText);
    setClickingTogglesState (true);
    setTooltip (help);
    setColour (juce::TextButton::buttonOnColourId, litColour);
    if (parameterExists (tree, parameterId, "toggle"))
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, *this);
}

AttachedToggle::~AttachedToggle() { attachment.reset(); }
} // namespace ui

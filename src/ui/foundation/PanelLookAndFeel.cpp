/*
 * Maps the process-wide palette onto the framework's colour ids and picks the fonts for the
 * editor's widgets. applyPalette first sets a base mapping from palette fields. When the palette
 * asks for lit display windows, it then overwrites the menu, bubble, value box, combo box and text
 * editor ids with the display colours. Last it recomputes the selected-text ink from the ids now
 * in place, so that step must run after both. The font methods read palette flags on every call,
 * so they follow a theme change by themselves, while colour ids change only when applyPalette runs
 * again.
 */
#include "ui/foundation/PanelLookAndFeel.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <utility>

namespace ui
{
// Starts false, so knobs draw the ordinary body until something sets it.
bool vintageKnob = false;

bool& familyMenuHeadingsEverywhere()
{
    // A function-local static, so every caller shares one flag, initialised to false on first use
    // whatever the order in which files initialise.
    static bool everywhere = false;
    return everywhere;
}

PanelLookAndFeel::PanelLookAndFeel() = default;
PanelLookAndFeel::~PanelLookAndFeel() = default;

void PanelLookAndFeel::applyPalette()
{
    // Read at call time: called before any setTheme, this maps the Night palette the header
    // promises.
    const auto& p = palette();
    // Fully transparent, so value boxes get no framework outline.
    const auto transparent = juce::Colour (0x00000000);

    setColour (juce::ResizableWindow::backgroundColourId, p.background);
    setColour (juce::Label::textColourId, p.text);
    setColour (juce::Slider::rotarySliderFillColourId, p.accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, p.well);
    setColour (juce::Slider::thumbColourId, p.text);
    setColour (juce::Slider::textBoxTextColourId, p.accent);
    setColour (juce::Slider::textBoxBackgroundColourId, p.well);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    // 0x59 is an alpha of about 35%, the same selection tint the text editors get below.
    setColour (juce::Slider::textBoxHighlightColourId, p.accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::ComboBox::backgroundColourId, p.fieldBackground);
    setColour (juce::ComboBox::outlineColourId, p.outline);
    setColour (juce::ComboBox::textColourId, p.text);
    setColour (juce::ComboBox::arrowColourId, p.textDim);
    // Dark themes give menus the raised surface; light ones give them the field colour that combo
    // boxes use.
    setColour (juce::PopupMenu::backgroundColourId, p.dark ? p.surface : p.fieldBackground);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, p.textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, p.textOnAccent);
    setColour (juce::TextButton::buttonColourId, p.surface);
    setColour (juce::TextButton::buttonOnColourId, p.blue);
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::TextButton::textColourOnId, p.textOnAccent);
    setColour (juce::TooltipWindow::backgroundColourId, p.surface);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, p.outline);
    setColour (juce::BubbleComponent::backgroundColourId, p.well);
    setColour (juce::BubbleComponent::outlineColourId, p.accent.withAlpha ((juce::uint8) 0x99));
    setColour (juce::TextEditor::backgroundColourId, p.well);
    setColour (juce::TextEditor::textColourId, p.accent);
    setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha ((juce::uint8) 0x59));
    // Only a starting point: makeSelectedTextRead may move this ink.
    setColour (juce::TextEditor::highlightedTextColourId, p.wellText);
    setColour (juce::TextEditor::outlineColourId, p.outline);
    setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    setColour (juce::CaretComponent::caretColourId, p.accent);
    setColour (juce::AlertWindow::backgroundColourId, p.background);
    setColour (juce::AlertWindow::textColourId, p.text);
    setColour (juce::AlertWindow::outlineColourId, p.outline);
    setColour (juce::ScrollBar::thumbColourId, p.textDim);

    // The display-window overrides come after the base mapping, so their colours win for every id
    // both of them set.
    if (p.lcdWindows)
        useDisplayWindows();
    // Must come last, because it reads the field and highlight ids as they finally stand,
    // display-window ones included.
    makeSelectedTextRead();
}

// Called only from applyPalette, after the base colours. It leaves buttons, tooltips, alerts,
// labels and the scroll bar as set there.
void PanelLookAndFeel::useDisplayWindows()
{
    const auto& p = palette();
    // Menus, boxes and editors become display windows.
    setColour (juce::PopupMenu::backgroundColourId, p.lcdGlass);
    setColour (juce::PopupMenu::textColourId, p.lcdInk);
    setColour (juce::PopupMenu::headerTextColourId, p.traceDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.keyDown);
    setColour (juce::PopupMenu::highlightedTextColourId, p.keyInk);
    setColour (juce::BubbleComponent::backgroundColourId, p.lcdGlass);
    setColour (juce::BubbleComponent::outlineColourId, p.lcdBezel);
    setColour (juce::Slider::textBoxTextColourId, p.lcdInk);
    setColour (juce::Slider::textBoxBackgroundColourId, p.lcdGlass);
    // Here the selection tints are the ink at 0x4C (about 30%), not the accent.
    setColour (juce::Slider::textBoxHighlightColourId, p.lcdInk.withAlpha ((juce::uint8) 0x4C));
    setColour (juce::ComboBox::backgroundColourId, p.lcdGlass);
    setColour (juce::ComboBox::outlineColourId, p.lcdBezel);
    setColour (juce::ComboBox::textColourId, p.lcdInk);
    setColour (juce::ComboBox::arrowColourId, p.lcdInk);
    setColour (juce::TextEditor::backgroundColourId, p.lcdGlass);
    setColour (juce::TextEditor::textColourId, p.lcdInk);
    setColour (juce::TextEditor::highlightColourId, p.lcdInk.withAlpha ((juce::uint8) 0x4C));
    setColour (juce::TextEditor::highlightedTextColourId, p.lcdInk);
    setColour (juce::TextEditor::outlineColourId, p.lcdBezel);
    setColour (juce::TextEditor::focusedOutlineColourId, p.lcdBezel);
    setColour (juce::CaretComponent::caretColourId, p.lcdInk);
}

void PanelLookAndFeel::makeSelectedTextRead()
{
    // Selected text stands on the highlight over its field, which the
    // framework draws at half strength while the field has no keyboard focus;
    // it must read on both, in text fields and in the value boxes a knob opens
    // for typing (those take their field and highlight from the slider's ids).
    // Panel's dark text on the amber over its dark well stood at 1.94 to 1.
    std::vector<juce::Colour> grounds;
    // Four grounds: each of the two field and highlight pairs, with the highlight laid over its
    // field at full and at half alpha.
    for (auto [field, highlight] : { std::pair<int, int> (juce::TextEditor::backgroundColourId, juce::TextEditor::highlightColourId),
                                     std::pair<int, int> (juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxHighlightColourId) })
        for (auto strength : { 1.0f, 0.5f })
            grounds.push_back (findColour (field).overlaidWith (findColour (highlight).withMultipliedAlpha (strength)));

    // One ink serves all four grounds: readableOn moves the current selected-text colour only as
    // far as it must to reach selectedTextContrast (4.5) on every one. Only the TextEditor's
    // highlighted-text id is rewritten.
    setColour (juce::TextEditor::highlightedTextColourId,
               readableOn (findColour (juce::TextEditor::highlightedTextColourId), grounds, selectedTextContrast));
}

juce::Typeface::Ptr PanelLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the framework's default sans-serif and monospaced names are swapped, for the embedded
    // legend and readout faces; every other name goes straight to the framework.
    const auto name = font.getTypefaceName();
    // Bold is found as a whole word in the lower-cased style name, so "Bold Italic" counts.
    const bool bold = font.getTypefaceStyle().toLowerCase().containsWholeWord ("bold");

    juce::Typeface::Ptr embedded;
    if (name == juce::Font::getDefaultSansSerifFontName())
        embedded = fonts::legendTypeface (bold);
    else if (name == juce::Font::getDefaultMonospacedFontName())
        embedded = fonts::readoutTypeface (bold);
    else
        return juce::LookAndFeel::getTypefaceForFont (font);

    // A font whose data could not be read: the framework's own default.
    return embedded != nullptr ? embedded : juce::LookAndFeel::getTypefaceForFont (font);
}

juce::Font PanelLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Key caps clamp the size to 13–15 pt; other buttons only cap it at 15. For a 20 px button,
    // 0.6×20 = 12, so a key cap gets 13 and a plain button 12.
    const float h = (float) buttonHeight;
    if (palette().keyCaps)
        return fonts::engraved (juce::jlimit (13.0f, 15.0f, 0.6f * h), true);
    return fonts::engraved (juce::jmin (0.6f * h, 15.0f), true);
}

juce::Font PanelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Boxes narrower than 60 px take a smaller size. With display windows the text is bold and the
    // narrow size is 13 rather than 12.5.
    const bool narrow = box.getWidth() < 60;
    if (palette().lcdWindows)
        return fonts::legend (narrow ? 13.0f : 14.5f, true);
    return fonts::legend (narrow ? 12.5f : 14.5f, false);
}

juce::Font PanelLookAndFeel::getPopupMenuFont() { return fonts::legend (16.0f, false); }

juce::Font PanelLookAndFeel::getSliderPopupFont (juce::Slider&) { return fonts::readout (14.0f, true); }

// Virtual, so a derived look can choose value-box fonts of its own. Display windows always get the
// 14 pt bold readout face.
juce::Font PanelLookAndFeel::readoutFontFor (juce::Slider& slider)
{
    if (palette().lcdWindows)
        return fonts::readout (14.0f, true);

    const float w = (float) slider.getTextBoxWidth();
    const float h = (float) slider.getTextBoxHeight();
    // A box at least 64 px wide gets the readout face at 78% of its height, clamped to 9–12.5. A
    // narrower one gets the bold legend face at 92%, clamped to 10–13. For example, a 70×16 box
    // gets 0.78×16 = 12.48 in readout, while a 50×16 box gets 0.92×16 = 14.72, clamped to 13 in
    // legend.
    if (w >= 64.0f)
        return fonts::readout (juce::jlimit (9.0f, 12.5f, 0.78f * h), false);
    return fonts::legend (juce::jlimit (10.0f, 13.0f, 0.92f * h), true);
}
} // namespace ui

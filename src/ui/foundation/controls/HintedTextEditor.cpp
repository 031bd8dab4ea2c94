/*
 * Paints a caller-set hint over an empty editor, focused or not, in the caller's colour with the
 * editor's own font and justification.
 */
#include "ui/foundation/controls/HintedTextEditor.h"

namespace ui
{
void HintedTextEditor::setHint (const juce::String& text, juce::Colour colour)
{
    hint = text;
    hintColour = colour;
    repaint();
}

void HintedTextEditor::paintOverChildren (juce::Graphics& g)
{
    if (hint.isNotEmpty() && isEmpty())
    {
        // Where the framework would put its own hint: the text's first line.
        const auto border = getBorder();
        // Width drops both side borders and the left indent: width 200, borders 1 + 1, indent 4
        // gives 194.
        const juce::Rectangle<int> area (getLeftIndent(), getTopIndent(),
                                         getWidth() - border.getLeftAndRight() - getLeftIndent(),
                                         getHeight() - getTopIndent());
        if (! area.isEmpty())
        {
            g.setColour (hintColour);
            g.setFont (getFont());
            g.drawText (hint, area, getJustificationType(), true);
        }
    }
    juce::TextEditor::paintOverChildren (g);
}
} // namespace ui

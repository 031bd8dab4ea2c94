#include "ui/panel/presets/ProblemLine.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
ProblemLine::ProblemLine()
{
    setInterceptsMouseClicks (false, false);
}

void ProblemLine::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    setTitle (text);
    repaint();
}

void ProblemLine::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    const auto& p = palette();
    const auto area = getLocalBounds();

    // The sign is drawn, not typed: the embedded faces have no such glyph.
    const auto sign = area.withWidth (juce::jmin (area.getWidth(), area.getHeight())).toFloat().reduced (2.0f);
    juce::Path triangle;
    triangle.addTriangle (sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(), sign.getBottom());
    g.setColour (p.orange);
    g.fillPath (triangle);
    g.setColour (p.background);
    const auto stroke = 1.5f;
    g.fillRect (juce::Rectangle<float> (sign.getCentreX() - stroke / 2.0f, sign.getY() + sign.getHeight() * 0.35f, stroke,
                                        sign.getHeight() * 0.35f));
    g.fillRect (juce::Rectangle<float> (sign.getCentreX() - stroke / 2.0f, sign.getBottom() - sign.getHeight() * 0.2f,
                                        stroke, stroke));

    g.setColour (p.orange);
    g.setFont (fonts::legend (15.0f, false));
    g.drawFittedText (text, area.withTrimmedLeft (area.getHeight() + 6), juce::Justification::centredLeft, 1, 0.8f);
}
} // namespace ui

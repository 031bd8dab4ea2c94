#pragma once

#include "JuceIncludes.h"

namespace ui
{
/** A palette colour at an alpha factor: 0 at or below 0, 255 at or above 1. */
juce::Colour atAlphaFactor (juce::Colour, float factor);

/** A recessed display window (bezel and glass); returns the glass. */
juce::Rectangle<float> drawLcd (juce::Graphics&, juce::Rectangle<float> area, bool lit);

/** Text on a display window: glowing ink on dark glass, shadowed ink on lit
    glass; level 0..1 fades it. */
void drawLcdText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, const juce::Font&,
                  juce::Justification, float minimumHorizontalScale, float level, bool lit);

/** The recessed background of graphs and bars. */
void drawScreen (juce::Graphics&, juce::Rectangle<float> area, float cornerRadius);

void drawSectionHeader (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title, juce::Colour);
void drawHeaderPlate (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title, juce::Colour);
void drawRuledFrame (juce::Graphics&, juce::Rectangle<float> area);
void drawRuledName (juce::Graphics&, const juce::String& title, juce::Rectangle<float> area);
void paintColumn (juce::Graphics&, juce::Rectangle<int> area);

/** Disables a control that does not apply and draws it translucent; undoes
    both when it applies again. Does nothing when the control is already in
    the asked state (a control inside a disabled parent counts as greyed). */
void setGreyed (juce::Component&, bool greyed);
} // namespace ui

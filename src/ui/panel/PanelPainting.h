#pragma once

#include "JuceIncludes.h"
#include "ui/panel/PanelLayout.h"
#include "ui/panel/presets/ProblemLine.h"

#include <functional>

/*  The panel's own surface under its children: background, title, the
    subtitle (or in its place the preset notice or the learn status), the
    keyboard lip, the four section frames with their signal-flow arrows and
    the "EXT" label, and the readouts of the tab row. Everything comes from
    the layout, the palette in force and the few live values in
    SurfaceState; nothing is cached, so a repaint of any area draws exactly
    what a full repaint would there. */

namespace panelpainting
{
struct SurfaceState
{
    bool perform = false;      // the Perform page replaces sections and tabs
    bool withKeyboard = false; // the application shell's keyboard along the bottom
    juce::String learnStatus;  // shown in place of the subtitle when not empty
    ui::FileProblem presetNotice; // what the preset arrows skipped; shown before the learn status
    int voices = 0;
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintVintageTempo, paintTempoLine;
};

void paintSurface (juce::Graphics&, const PanelLayout&, const SurfaceState&);

/** One section frame with its name: ruled in Vintage, a filled box with a
    coloured header otherwise. */
void section (juce::Graphics&, juce::Rectangle<int> area, const juce::String& name, juce::Colour);

/** The brushed metal lip above the keyboard, the same strokes every time. */
void paintKeyboardLip (juce::Graphics&, int panelWidth);
} // namespace panelpainting

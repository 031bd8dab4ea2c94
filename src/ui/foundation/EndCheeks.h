#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/Palette.h"

namespace ui::EndCheeks
{
/** Hands over the cheek texture (compressed image bytes that stay valid for
    the life of the process); the next paint decodes it once. The same bytes
    handed over again keep the decoded image. */
void setWood (const void* data, size_t size);

/** Draws both cheeks of an editor of width E and height H whose cheeks are
    c pixels wide: wood (or the flat cabinet colour without a usable
    texture), shading and four screws. */
void paint (juce::Graphics&, int editorWidth, int editorHeight, int cheekWidth);

/** The shadow the left cheek casts on the panel. */
void paintShadow (juce::Graphics&, int editorHeight, int cheekWidth);

/** A graded strip of the texture, as the cheek shows it (shaded down
    beside a dark panel, as the palette's shadedCheeks asks). */
juce::Image cut (const juce::Image& texture, int sourceX, int width, int height, bool shaded);

void drawScrew (juce::Graphics&, float cx, float cy, float radius, float slotAngle);
} // namespace ui::EndCheeks

namespace ui
{
/** Hands the embedded walnut to the cheeks (each editor does, so that it
    never depends on what was handed over before it opened; decoded once). */
void useCabinetWood();
} // namespace ui

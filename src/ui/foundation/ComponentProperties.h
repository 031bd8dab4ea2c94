#pragma once

#include <juce_core/juce_core.h>

/*  Component properties the editor's look reads from the widgets it draws.
    Inline variables: the program holds one pooled identifier of each,
    however many files include this. */

namespace ui
{
/** Component property marking a key-cap button drawn with an accent. */
inline const juce::Identifier accentKeyProperty { "accentKey" };

/** Component property holding a knob's skirt colour. */
inline const juce::Identifier skirtColourProperty { "skirtColour" };

/** Component property read when a label is drawn. */
inline const juce::Identifier shortNamesProperty { "shortNames" };
} // namespace ui

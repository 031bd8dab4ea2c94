#pragma once

#include "JuceIncludes.h"

/*  The identifiers that more than one source file names in value trees, saved
    data and component properties. Each is an inline variable, so the whole
    program holds exactly one of each however many files include this header,
    and each is ready before the first static constructor that might use it:
    the pooled text lives in JUCE's global string pool, which makes itself on
    first use.

    Identifiers used by a single file stay local to that file. */

namespace qv::identifiers
{
/** Type of the pin-state tree (pin sets A and B) in saved state and preset extras. */
inline const juce::Identifier matrixTreeType { "MATRIX" };

/** Type of the recorded joystick gesture tree in saved state and preset extras. */
inline const juce::Identifier joystickMotionTreeType { "JOYSTICK_MOTION" };
} // namespace qv::identifiers

namespace qv::presets
{
/** The category attribute on the root element of a user preset file. */
inline const juce::Identifier categoryAttribute { "category" };

/** Type of a preset's extras tree. */
inline const juce::Identifier extrasType { "EXTRAS" };

/** The effect-order property of a preset's extras tree. */
inline const juce::Identifier fxOrderProperty { "fxOrder" };
} // namespace qv::presets

namespace ui
{
/** Component property marking a key-cap button drawn with an accent. */
inline const juce::Identifier accentKeyProperty { "accentKey" };

/** Component property holding a knob's skirt colour. */
inline const juce::Identifier skirtColourProperty { "skirtColour" };

/** Component property read when a label is drawn. */
inline const juce::Identifier shortNamesProperty { "shortNames" };
} // namespace ui

namespace ui::identifiers
{
/** The preset browser's category key for user presets of no configured category. */
inline const juce::String otherCategory { "#other" };
} // namespace ui::identifiers

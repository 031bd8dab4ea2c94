#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  The pin sets of a saved state or a preset come from outside, and the pin
    state reads each depth with the framework's own number conversion, whose
    parser is undefined on some texts ("1e3908266067"). Before the pin state
    sees them, the depths are read here, as every outside number is
    (params/NumberText.h): a number past the double's range is held at the
    largest double of its sign, so the pin state clamps it to the side it
    lies on; "nan" and "inf" stay as written (the pin state takes them as no
    pin); text holding no number reads 0, as it always has.

    Any thread; nothing is shared. */

namespace qv::pindepths
{
/** A copy of a "MATRIX" tree whose pins' "value" properties are numbers. */
juce::ValueTree read (const juce::ValueTree& matrixTree);
} // namespace qv::pindepths

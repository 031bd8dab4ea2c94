/*
 * Copies a pin-state tree and rewrites every pin's "value" property through
 * numbertext::heldNumber, with 0 where no number is held.
 */
#include "state/PinDepths.h"

#include "params/NumberText.h"

namespace qv::pindepths
{
juce::ValueTree read (const juce::ValueTree& matrixTree)
{
    static const juce::Identifier valueProperty { "value" };
    // The copy is deep, so the caller's tree stays unchanged.
    auto copy = matrixTree.createCopy();
    for (auto set : copy)
        for (auto pin : set)
            if (pin.hasProperty (valueProperty))
                pin.setProperty (valueProperty, numbertext::heldNumber (pin[valueProperty]).value_or (0.0), nullptr);
    return copy;
}
} // namespace qv::pindepths

/*
 * Gathers a preset through chained calls that each return the builder, then turns it into a Preset
 * on conversion. Values are appended in call order. Each pin goes into both pin trees, A and B.
 * The conversion copies the stored preset and builds a new extras tree from the effect order and
 * the pins, so converting twice gives two separate trees.
 */
#include "state/presets/Builder.h"

#include "matrix/PinState.h"

namespace qv::presets
{
Builder::Builder (const juce::String& name, const juce::String& category)
{
    preset.name = name;
    preset.category = category;
}

Builder& Builder::set (const juce::String& id, float value)
{
    // Appends and never replaces, so a repeated id leaves both entries in the list in call order.
    preset.values.emplace_back (id, value);
    return *this;
}

Builder& Builder::pin (const juce::String& source, const juce::String& destination, float amount)
{
    // Forwarding the one amount as both depths keeps pin and pinAB on the same path.
    return pinAB (source, destination, amount, amount);
}

Builder& Builder::pinAB (const juce::String& source, const juce::String& destination, float amountA, float amountB)
{
    // A and B always receive one child per call, in the same order, so the two trees keep equal
    // lengths.
    add (pinsA, source, destination, amountA);
    add (pinsB, source, destination, amountB);
    return *this;
}

Builder& Builder::order (const juce::String& effectOrder)
{
    fxOrder = effectOrder;
    return *this;
}

void Builder::add (juce::ValueTree& set, const juce::String& source, const juce::String& destination, float amount)
{
    juce::ValueTree pinTree ("PIN");
    pinTree.setProperty ("src", source, nullptr);
    pinTree.setProperty ("dst", destination, nullptr);
    // The depth is stored as a double property, so a float such as 0.45f keeps its float value.
    pinTree.setProperty ("value", (double) amount, nullptr);
    set.appendChild (pinTree, nullptr);
}

Builder::operator Preset() const
{
    Preset result = preset;
    juce::ValueTree extras (extrasType);
    if (fxOrder.isNotEmpty())
        extras.setProperty (fxOrderProperty, fxOrder, nullptr);
    // Since each pin call fills both trees, they are either both empty or both filled; the matrix
    // child is skipped only when no pin was given.
    if (pinsA.getNumChildren() > 0 || pinsB.getNumChildren() > 0)
    {
        juce::ValueTree matrix (qv::matrix::PinState::treeType);
        // Deep copies keep later pin calls on this builder from changing presets that were already
        // converted.
        matrix.appendChild (pinsA.createCopy(), nullptr);
        matrix.appendChild (pinsB.createCopy(), nullptr);
        extras.appendChild (matrix, nullptr);
    }
    // Extras are always set, even as an empty tree when there is neither an order nor a pin.
    result.extras = extras;
    return result;
}
} // namespace qv::presets

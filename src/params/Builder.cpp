/*
 * Builds the parameters one at a time into the ordered `parameters` list and then hands the whole
 * list to a value tree state layout. makeFloat is where every continuous parameter is created: it
 * rebuilds decimal intervals with withDecimalSteps and connects typed text to a ReadoutReader that
 * needs the parameter's current value. add, addSeconds, addChoice and addBool each append to the
 * list and return a reference to the new object. Moving a unique_ptr leaves its object in place,
 * so that reference stays valid. toLayout empties the list, so it must be the last call.
 */
#include "params/Builder.h"
#include "params/FiniteDiscrete.h"

#include "params/DecimalSteps.h"
#include "params/ReadoutReader.h"
#include "params/Readouts.h"

namespace qv::params
{
namespace
{
// Every id gets version hint 1, so hosts see the same version for all parameters.
juce::ParameterID idOf (const juce::String& id) { return juce::ParameterID { id, 1 }; }
} // namespace

std::unique_ptr<ExactFloat> Builder::makeFloat (const juce::String& id, const juce::String& name,
                                                juce::NormalisableRange<float> range, float defaultValue,
                                                Readout toText)
{
    // The range is rebuilt first so that the reader and the parameter below are both given the
    // snapping range.
    range = withDecimalSteps (range);

    auto reader = std::make_shared<ReadoutReader> (toText, range);

    // The text-entry function must read the parameter's current value, but
    // exists before the parameter does: it looks through this cell, filled
    // once the parameter is built.
    auto cell = std::make_shared<std::atomic<const ExactFloat*>> (nullptr);

    // The shared_ptrs are captured by value, so the reader and the cell stay alive for as long as
    // the parameter holds this function.
    auto fromText = [reader, cell, defaultValue] (const juce::String& text)
    {
        const auto* parameter = cell->load();
        // While the cell is still empty, typed text is read relative to the default value.
        const auto current = parameter != nullptr ? parameter->getExactValue() : defaultValue;
        return reader->read (text, current);
    };

    // Both directions of text conversion go through the same readout, so a value typed back reads
    // as it was displayed.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (toText)
                                .withValueFromStringFunction (fromText)
                                .withAutomatable (true);

    auto parameter = std::make_unique<ExactFloat> (idOf (id), name, range, defaultValue, attributes);
    // The cell is filled only after construction. Until then fromText sees nullptr and uses the
    // default. The atomic means a load on another thread sees either nullptr or the finished
    // pointer.
    cell->store (parameter.get());
    return parameter;
}

ExactFloat& Builder::add (const juce::String& id, const juce::String& name,
                          juce::NormalisableRange<float> range, float defaultValue, Readout toText)
{
    auto parameter = makeFloat (id, name, std::move (range), defaultValue, std::move (toText));
    // The reference is taken before the move. The list then owns the object, which does not move.
    auto& added = *parameter;
    parameters.push_back (std::move (parameter));
    return added;
}

ExactFloat& Builder::addSeconds (const juce::String& id, const juce::String& name,
                                 juce::NormalisableRange<float> range, float defaultValue)
{
    return add (id, name, std::move (range), defaultValue, [] (float v, int n) { return secondsText (v, n); });
}

juce::AudioParameterChoice& Builder::addChoice (const juce::String& id, const juce::String& name,
                                                const juce::StringArray& choices, int defaultIndex)
{
    auto parameter = std::make_unique<FiniteChoice> (idOf (id), name, choices, defaultIndex);
    auto& added = *parameter;
    parameters.push_back (std::move (parameter));
    return added;
}

juce::AudioParameterBool& Builder::addBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    auto parameter = std::make_unique<FiniteBool> (idOf (id), name, defaultValue);
    auto& added = *parameter;
    parameters.push_back (std::move (parameter));
    return added;
}

juce::AudioProcessorValueTreeState::ParameterLayout Builder::toLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& parameter : parameters)
        layout.add (std::move (parameter));
    // The moved-from pointers are null. Clearing drops them, so a second call returns an empty
    // layout instead of adding null entries.
    parameters.clear();
    return layout;
}
} // namespace qv::params

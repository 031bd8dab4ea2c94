#include "params/FiniteDiscrete.h"

namespace qv::params
{
namespace
{
/*  JUCE keeps the stored value private and its setter private too, so an
    override cannot hand a finite value on to the base class. The standard
    allows naming a private member in an explicit template instantiation;
    this reaches exactly the two stored values and nothing else. */
template <typename Tag, typename Tag::Member member>
struct StoredValueAccess
{
    friend typename Tag::Member storedValue (Tag) { return member; }
};

struct ChoiceValue
{
    using Member = std::atomic<float> juce::AudioParameterChoice::*;
    friend Member storedValue (ChoiceValue);
};
struct BoolValue
{
    using Member = std::atomic<float> juce::AudioParameterBool::*;
    friend Member storedValue (BoolValue);
};

template struct StoredValueAccess<ChoiceValue, &juce::AudioParameterChoice::value>;
template struct StoredValueAccess<BoolValue, &juce::AudioParameterBool::value>;
} // namespace

// Each mirrors the base class's own setter for a finite value.
void FiniteChoice::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    (this->*storedValue (ChoiceValue {})) = convertFrom0to1 (newValue);
    valueChanged (getIndex());
}

void FiniteBool::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    (this->*storedValue (BoolValue {})) = newValue;
    valueChanged (get());
}
} // namespace qv::params

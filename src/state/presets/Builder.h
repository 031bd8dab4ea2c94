#pragma once

#include "state/presets/Preset.h"

namespace qv::presets
{
/** Writes a preset as a short chain of calls:

        Builder ("Ladder Bass", "basses").set ("decay", 1.6f).pin ("env1", "f1cutoff", 0.45f)

    Pins name a matrix source and destination by their matrix ids. The
    conversion to a Preset gathers the pins into a "MATRIX" extras child
    shaped as the pin state reads it, and leaves that child out when no pin
    was given, so loading the preset returns the pins to their defaults. */
class Builder
{
public:
    explicit Builder (const juce::String& name, const juce::String& category = {});

    Builder& set (const juce::String& id, float value);

    /** The same depth in pin sets A and B. */
    Builder& pin (const juce::String& source, const juce::String& destination, float amount);

    /** A depth for each pin set; a zero is stored too, as an explicit depth. */
    Builder& pinAB (const juce::String& source, const juce::String& destination, float amountA, float amountB);

    /** An effect order to store with the preset; none is stored while empty. */
    Builder& order (const juce::String& effectOrder);

    /** Each conversion makes a separate extras tree. */
    operator Preset() const;

    Preset preset;

private:
    static void add (juce::ValueTree& set, const juce::String& source, const juce::String& destination, float amount);

    juce::ValueTree pinsA { "A" };
    juce::ValueTree pinsB { "B" };
    juce::String fxOrder;
};
} // namespace qv::presets

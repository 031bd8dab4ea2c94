#pragma once

// The instrument's whole parameter tree (every id the pages bind to) on a
// bare processor, for page tests that need real parameters but not the
// engine. set() moves a parameter as a host would, by its real value.

#include "support/BareProcessor.h"
#include "params/ParameterLayout.h"

namespace uirig
{
class InstrumentTree
{
public:
    InstrumentTree() : tree (processor, nullptr, "OrvoPL7", qv::params::createInstrumentLayout()) {}

    /** Sets a parameter to a real value (a choice by its index, a switch by
        0 or 1) with notification, as an automation point would. */
    void set (const juce::String& id, float realValue)
    {
        auto* p = tree.getParameter (id);
        jassert (p != nullptr);
        if (p != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    /** The real value the engine reads. */
    float get (const juce::String& id) const
    {
        const auto* raw = tree.getRawParameterValue (id);
        return raw != nullptr ? raw->load() : -1.0f;
    }

    testsupport::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree;
};
} // namespace uirig

#pragma once

#include "JuceIncludes.h"
#include "params/ExactValues.h"
#include "params/ParameterLayout.h"
#include "support/BareProcessor.h"

#include <stdexcept>

/** The instrument's whole parameter tree on a bare processor, at its exact
    defaults, with a setter that writes real values exactly as a saved state
    would: the envelope pages and shapes read nothing else. */
struct EnvelopeTreeRig
{
    EnvelopeTreeRig() : tree (processor, nullptr, "OrvoPL7", qv::params::createInstrumentLayout())
    {
        qv::params::writeExactDefaults (tree);
    }

    /** Sets a parameter by its real value (seconds, level, choice index). */
    void set (const juce::String& id, float real)
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (real));
        qv::params::restoreExactValue (tree, id, real);
    }

    /** Sets envelope n's (0..3) parameter by suffix. */
    void setEnv (int n, const juce::String& suffix, float real) { set ("env" + juce::String (n + 1) + suffix, real); }

    float real (const juce::String& id) const { return tree.getRawParameterValue (id)->load(); }

    juce::RangedAudioParameter* parameter (const juce::String& id) { return tree.getParameter (id); }

    testsupport::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree;
};

#pragma once

#include "JuceIncludes.h"
#include "support/BareProcessor.h"
#include "params/Builder.h"

/** A bare processor holding a parameter tree built from a builder, so
    framework tests see a few parameters rather than the whole instrument. */
class SmallParameterTree : public testsupport::BareProcessor
{
public:
    explicit SmallParameterTree (qv::params::Builder& builder)
        : tree (*this, nullptr, "Small", builder.toLayout())
    {
    }

    juce::AudioProcessorValueTreeState tree;

};

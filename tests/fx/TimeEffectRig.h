#pragma once

#include "JuceIncludes.h"
#include "fx/Chain.h"
#include "fx/Parameters.h"
#include "fx/units/EffectUnit.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "params/SmallParameterTree.h"

#include <memory>
#include <vector>

namespace testsupport::fx
{
/** One effect unit prepared at a sample rate, reading the real effect
    parameters (their ids, ranges and defaults) from a tree of their own,
    and driven in blocks the way the chain drives it: one run per block,
    the context's clocks moving on. */
template <typename Unit>
struct UnitRig
{
    double fs;
    qv::params::Builder builder;
    std::unique_ptr<SmallParameterTree> tree;
    qv::fx::Parameters parameters;
    qv::fx::Context context;
    qv::fx::Modulation modulation;
    Unit unit;

    explicit UnitRig (double sampleRate, int maxBlock = 512) : fs (sampleRate)
    {
        qv::fx::addParameters (builder);
        tree = std::make_unique<SmallParameterTree> (builder);
        parameters.attach (tree->tree);
        context.sampleRate = fs;
        unit.prepare (qv::fx::Preparation::forRate (fs, maxBlock));
    }

    void set (int index, float value) { parameters.pointer (index)->store (value); }

    /** Processes both channels in place, block samples at a time. */
    void render (std::vector<float>& left, std::vector<float>& right, int block = 64)
    {
        for (int i = 0; i < (int) left.size(); i += block)
        {
            const int n = std::min (block, (int) left.size() - i);
            unit.process (left.data() + i, right.data() + i, n, context, parameters, modulation);
            context.chainTime += n;
            context.hostSamplePosition += n;
        }
    }

    /** The left output minus the input, for the same input on both sides. */
    std::vector<float> wet (const std::vector<float>& input, int block = 64)
    {
        auto left = input, right = input;
        render (left, right, block);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] -= input[i];
        return left;
    }
};

/** The whole chain over the real effect parameters (defaults: every effect
    off), fed and run per block the way the processor does. */
struct ChainRig
{
    qv::params::Builder builder;
    std::unique_ptr<SmallParameterTree> tree;
    qv::fx::Parameters live;
    std::unique_ptr<qv::fx::Chain> chain = std::make_unique<qv::fx::Chain>();
    qv::fx::Context context;

    explicit ChainRig (double sampleRate, int maxBlock = 256)
    {
        qv::fx::addParameters (builder);
        tree = std::make_unique<SmallParameterTree> (builder);
        live.attach (tree->tree);
        chain->prepare (sampleRate, maxBlock);
        context.sampleRate = sampleRate;
    }

    void set (int index, float value) { live.pointer (index)->store (value); }

    void render (std::vector<float>& left, std::vector<float>& right, int block = 64,
                 const qv::fx::Chain::Notes* notes = nullptr)
    {
        for (int s = 0; s < (int) left.size(); s += block)
        {
            const int n = std::min (block, (int) left.size() - s);
            chain->feed (live, n, nullptr, context);
            chain->process (left.data() + s, right.data() + s, n, context, notes);
            context.hostSamplePosition += n;
        }
    }

    std::vector<float> renderLeft (std::vector<float> left, int block = 64)
    {
        auto right = left;
        render (left, right, block);
        return left;
    }
};
} // namespace testsupport::fx

#pragma once

#include "JuceIncludes.h"
#include "fx/Context.h"
#include "fx/Modulation.h"
#include "fx/Parameters.h"
#include "fx/Preparation.h"
#include "params/Builder.h"
#include "params/EffectParameterSet.h"
#include "support/BareProcessor.h"

#include <cmath>
#include <functional>
#include <vector>

namespace testsupport
{
/** The 82 effect parameters at their defaults in a tree of their own, bound
    as the chain binds them, for driving one effect unit directly. */
class EffectRig : public BareProcessor
{
public:
    explicit EffectRig (double rate = 48000.0, int block = 64)
        : tree (*this, nullptr, "Effects", layout()), sampleRate (rate), blockSize (block)
    {
        parameters.attach (tree);
        context.sampleRate = rate;
    }

    /** Writes an engine value as the tree holds it. */
    void set (int index, float value) { parameters.pointer (index)->store (value); }

    qv::fx::Preparation preparation() const { return qv::fx::Preparation::forRate (sampleRate, blockSize); }

    /** Runs the unit over both channels in blocks; when beats is set, the
        context carries the beat position of every sample from it. */
    template <typename Unit>
    void render (Unit& unit, std::vector<float>& left, std::vector<float>& right,
                 const std::function<double (std::int64_t)>& beats = {})
    {
        for (int start = 0; start < (int) left.size(); start += blockSize)
        {
            const int n = std::min (blockSize, (int) left.size() - start);
            context.chainTime = rendered;
            context.hostSamplePosition = rendered;
            context.beatPositions = nullptr;
            if (beats)
            {
                for (int i = 0; i < n; ++i)
                    positions[(size_t) i] = beats (rendered + i);
                context.beatPositions = positions.data();
            }
            unit.process (left.data() + start, right.data() + start, n, context, parameters, modulation);
            rendered += n;
        }
    }

    juce::AudioProcessorValueTreeState tree;
    qv::fx::Parameters parameters;
    qv::fx::Context context;
    qv::fx::Modulation modulation;
    double sampleRate;
    int blockSize;
    std::int64_t rendered = 0;

private:
    std::vector<double> positions = std::vector<double> ((size_t) blockSize);

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        qv::params::Builder builder;
        qv::fx::addParameters (builder);
        return builder.toLayout();
    }
};

inline std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate);
    return x;
}
} // namespace testsupport

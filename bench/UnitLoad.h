#pragma once

#include "EffectBenchRig.h"

#include "fx/units/HarmonicTremolo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

/*  One effect unit alone, as the chain would drive it: over the rig's steady
    noise, block by block, at the given settings, with six notes held and the
    newest at 220 Hz (the harmonic tremolo and the flanger follow the newest,
    the reverb's resonators the held ones). The harmonic tremolo's feed runs
    too, since the chain runs it before every block. */
namespace effectbench
{
template <typename Unit>
struct UnitLoad
{
    EffectParameters parameters;
    Unit unit;
    qv::fx::Context context;
    qv::fx::Modulation modulation;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    std::array<float, 16> notes { 110.0f, 164.8f, 220.0f, 277.2f, 329.6f, 440.0f };
    Noise noise;
    /** A modulation of the reverb's size that moves every sample cuts the unit's blocks to single samples. */
    bool runsOfOne = false;

    explicit UnitLoad (Settings settings, bool sizeModulatedPerSample = false) : runsOfOne (sizeModulatedPerSample)
    {
        for (const auto& [index, value] : settings)
            parameters (index, value);
        unit.prepare (qv::fx::Preparation::forRate (sampleRate, blockSize));
        context.sampleRate = sampleRate;
        context.newestNote = 220.0f;
        std::copy (notes.begin(), notes.end(), context.heldNotes.begin());
        context.heldNoteCount = 6;
    }

    void renderBlock()
    {
        noise.fill (left, right);
        if constexpr (std::is_same_v<Unit, qv::fx::HarmonicTremolo>)
            unit.feed (parameters.set, blockSize, qv::fx::ModulationRing { &modulation, 0 }, context);
        if (runsOfOne)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                modulation.values[(size_t) qv::fx::mod::rvSize] = 0.2f * (float) std::sin (0.0001 * (double) (context.chainTime + i));
                unit.process (left.data() + i, right.data() + i, 1, context, parameters.set, modulation);
            }
        }
        else
            unit.process (left.data(), right.data(), blockSize, context, parameters.set, modulation);
        context.chainTime += blockSize;
    }
};
} // namespace effectbench

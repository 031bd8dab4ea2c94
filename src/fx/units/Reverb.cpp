/*
 * Turns the reverb's parameters and modulation into plain reverb::Settings and hands each block,
 * with the held notes from the context, to the core that makes the sound. Nothing is computed
 * while the core sleeps with the effect off.
 */
#include "fx/units/Reverb.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
namespace
{
/** 2^(4 m), the factor a matrix sum m puts on a time or a size. */
double octaves (float m) noexcept
{
    // A sum of 0 gives exactly 1 without calling exp2; 0.25 gives 2.
    return m == 0.0f ? 1.0 : std::exp2 (4.0 * m);
}
} // namespace

void Reverb::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    sound.prepare (sampleRate, preparation.maxBlock);
}

void Reverb::reset() noexcept
{
    sound.clear();
}

reverb::Settings Reverb::settingsFor (const Parameters& p, const Modulation& m, double fs) noexcept
{
    reverb::Settings s;
    s.on = p.isOn (param::rvOn);

    const double size = p.value (param::rvSize) * octaves (m[mod::rvSize]);
    // Below zero gives 0.25 and 1 or more gives 1.5; for example 0.5 gives 0.25 + 0.625 = 0.875.
    s.sizeScale = size < 0.0 ? 0.25 : 0.25 + 1.25 * std::min (size, 1.0);

    const double decayScale = octaves (m[mod::rvDecay]);
    s.decayLow = std::max (decayScale * p.value (param::rvDecayLow), 0.05);
    s.decayMid = std::max (decayScale * p.value (param::rvDecayMid), 0.05);
    // Kept unfloored here because the core derives the resonators' damping from it.
    s.toneDecay = decayScale * p.value (param::rvDecayHigh);
    s.decayHigh = std::max (s.toneDecay, 0.05);

    s.freeze = p.isOn (param::rvFreeze);
    s.shimmer = std::clamp (p.value (param::rvShimmer) + m[mod::rvShimmer], 0.0f, 0.7f);
    if (s.shimmer > 0.0f)
        s.shimmerRatio = std::exp2 (p.value (param::rvShimmerPitch) / 12.0);
    s.mix = std::clamp (p.value (param::rvMix) + m[mod::rvMix], 0.0f, 1.0f);
    s.diffusion = 0.7f * p.value (param::rvDiffusion);
    s.bloom = p.value (param::rvBloom);
    // Milliseconds to samples: 20 ms at 48 kHz is 960.
    s.predelay = fs * p.value (param::rvPredelay) * 0.001;
    s.tuneNotes = p.choice (param::rvTune) == 1;
    return s;
}

void Reverb::process (float* left, float* right, int count, const Context& context,
                      const Parameters& parameters, const Modulation& modulation) noexcept
{
    // While the tail still fades after switching off, the core is not asleep, so processing
    // continues.
    if (sound.isAsleep() && ! parameters.isOn (param::rvOn))
        return;
    const auto settings = settingsFor (parameters, modulation, sampleRate);
    reverb::HeldNotes notes;
    notes.perSampleNotes = context.notesPerSample;
    notes.perSampleCounts = context.noteCounts;
    notes.notes = context.heldNotes.data();
    notes.count = context.heldNoteCount;
    sound.process (left, right, count, settings, notes);
}
} // namespace qv::fx

/*
 * Applies the tremolo to a block in place: the switch fade decides whether the block runs at all,
 * then the rate, the period and the wave's shape are worked out once per block. Each sample then
 * takes a smoothed depth times the fade level, the left phase and a right phase shifted or scaled
 * from it. The two wave levels scale their channels.
 */
#include "fx/units/Tremolo.h"

#include "fx/parts/Divisions.h"
#include "fx/parts/StereoPhase.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
void Tremolo::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    depth.prepare (sampleRate, 0.02);
    fade.prepare (sampleRate);
    reset();
}

void Tremolo::reset() noexcept
{
    depth.reset();
    fade.reset();
    stepState[0] = stepState[1] = {};
}

void Tremolo::process (float* left, float* right, int count, const Context& context,
                       const Parameters& parameters, const Modulation& modulation) noexcept
{
    const bool on = parameters.isOn (param::trOn);
    if (! fade.sounding (on))
        return;

    // Modulation scales the rate in octaves: a modulation of 1 multiplies it by 16.
    const double rate = parameters.value (param::trRate) * std::exp2 (4.0 * modulation[mod::trRate]);
    const bool synced = parameters.isOn (param::trSync);
    const double quarters = quartersOfDivision (parameters.choice (param::trDivision));
    // Synced, the period follows the tempo: one quarter at 120 bpm gives 0.5 s; the floors on
    // tempo and rate keep it finite.
    const double period = synced ? quarters * 60.0 / std::max (context.tempo, 1.0) : 1.0 / std::max (rate, 0.001);

    const bool steps = parameters.choice (param::trShape) == 1;
    if (steps)
    {
        std::array<float, 16> levels;
        for (int k = 0; k < 16; ++k)
            levels[(size_t) k] = parameters.step (k);
        wave.setSteps (levels, parameters.value (param::trSmooth) * 0.001, period);
    }
    else
    {
        wave.setTrapezoid (parameters.value (param::trAttack), parameters.value (param::trHold),
                           parameters.value (param::trDecay), parameters.value (param::trRest));
    }

    const int stereo = std::clamp (parameters.choice (param::trStereo), 0, 5);
    const bool ratio = stereophase::isRatio (stereo);
    const double rightValue = stereophase::table[(size_t) stereo];
    const float target = std::clamp (parameters.value (param::trDepth) + modulation[mod::trDepth], 0.0f, 1.0f);

    for (int i = 0; i < count; ++i)
    {
        const float dip = depth.next (target) * fade.next (on);
        const double phase = lfo.next (rate, synced, quarters, context, i);
        const double l = phase - std::floor (phase);
        const double shifted = ratio ? phase * rightValue : phase + rightValue;
        // Each channel needs only the fractional phase, while the phase itself stays unwrapped so
        // a ratio keeps its relation to the left.
        const double r = shifted - std::floor (shifted);
        const float levelLeft = steps ? wave.stepsAt (l, stepState[0]) : wave.trapezoidAt (l);
        const float levelRight = steps ? wave.stepsAt (r, stepState[1]) : wave.trapezoidAt (r);
        // A level of 1 leaves the sample alone and a level of 0 scales it by 1 − dip: depth 0.6
        // gives 0.4.
        left[i] *= 1.0f - dip * (1.0f - levelLeft);
        right[i] *= 1.0f - dip * (1.0f - levelRight);
    }

    // Asked again after the loop, so a fade that reached zero within this block resets the depth
    // at once.
    if (! fade.sounding (on))
        depth.reset(); // faded out: the next switch-on starts at its own depth
}
} // namespace qv::fx

#include "fx/units/Chorus.h"

#include "dsp/Primitives.h"
#include "fx/parts/Divisions.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace qv::fx
{
namespace
{
constexpr double pi = 3.141592653589793;
} // namespace

void Chorus::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    shifters.prepare (sampleRate, 0.03, 0.015);
    crossfadeLength = std::max (1, (int) std::lround (0.02 * sampleRate));
    warmupLength = (int) std::ceil (0.5 * shifters.getWindow()) + 3;
    gainCoefficient = (float) dsp::onePoleStep (0.02, sampleRate);
    amount.prepare (sampleRate, 0.02);
    mix.prepare (sampleRate, 0.02);
    fade.prepare (sampleRate);
    reset();
}

void Chorus::clear() noexcept
{
    shifters.reset();
    hilbert.reset();
    active = {};
    fading = {};
    crossfadePosition = crossfadeLength;
    amount.reset();
    mix.reset();
    lastAmount = -1.0f;
}

void Chorus::reset() noexcept
{
    clear();
    fade.reset();
    warmup = 0;
}

void Chorus::start (Copies& copies, int count, bool pitchShifted) const noexcept
{
    copies = {};
    copies.count = count;
    copies.pitchShifted = pitchShifted;
    const double half = 0.5 * (count - 1);
    for (int j = 0; j < count; ++j)
    {
        copies.position[(size_t) j] = (j - half) / half;
        // Started spread out, so the copies never begin all in phase.
        const double phase = pi * j * j / count;
        copies.re[(size_t) j] = std::cos (phase);
        copies.im[(size_t) j] = std::sin (phase);
    }
}

float Chorus::normalisation (int count, float spread) noexcept
{
    if (count == normalisedCount && spread == normalisedSpread)
        return normalisationGain;

    // The largest magnitude the panned sum of the copies reaches on either
    // side as their shifts walk the phases through a whole cycle.
    const double scale = std::sqrt (2.0) / std::sqrt ((double) count);
    const double half = 0.5 * (count - 1);
    double largest = 0.0;
    for (int t = 0; t < 64; ++t)
    {
        std::complex<double> sumLeft, sumRight;
        for (int j = 0; j < count; ++j)
        {
            const double x = (j - half) / half;
            const double theta = (std::clamp (x * spread, -1.0, 1.0) + 1.0) * pi / 4.0;
            const auto turn = std::polar (1.0, 2.0 * pi * t * j / 64.0 + pi * j * j / count);
            sumLeft += std::cos (theta) * scale * turn;
            sumRight += std::sin (theta) * scale * turn;
        }
        largest = std::max ({ largest, std::abs (sumLeft), std::abs (sumRight) });
    }
    normalisedCount = count;
    normalisedSpread = spread;
    normalisationGain = (float) std::min (std::sqrt (2.0) / std::max (largest, 1e-9), 1.0);
    return normalisationGain;
}

void Chorus::aim (Copies& copies, float spread) noexcept
{
    const double scale = std::sqrt (2.0) / std::sqrt ((double) copies.count)
                         * (copies.pitchShifted ? 1.0 : normalisation (copies.count, spread));
    for (int j = 0; j < maxCopies; ++j)
    {
        float l = 0.0f, r = 0.0f;
        if (j < copies.count)
        {
            const double theta = (std::clamp (copies.position[(size_t) j] * spread, -1.0, 1.0) + 1.0) * pi / 4.0;
            l = (float) (std::cos (theta) * scale);
            r = (float) (std::sin (theta) * scale);
        }
        copies.targetLeft[(size_t) j] = l;
        copies.targetRight[(size_t) j] = r;
    }
}

void Chorus::process (float* left, float* right, int count, const Context& context,
                      const Parameters& parameters, const Modulation& modulation) noexcept
{
    const bool on = parameters.isOn (param::chOn);
    if (! fade.sounding (on))
    {
        // Off and silent, its lines empty: when switched on, the wet path
        // waits until sound has reached the shifters' read points, so a copy
        // never starts with a step out of silence.
        warmup = warmupLength;
        return;
    }

    const int copies = 2 * std::clamp (parameters.choice (param::chVoices), 0, 3) + 2;
    const int mode = std::clamp (parameters.choice (param::chMode), 0, 2);
    const bool pitchShifted = mode == 0;
    const float amountScale = 1.0f + modulation[mod::chAmount];
    float amountTarget;
    if (mode == 0)
        amountTarget = std::clamp (amountScale * parameters.value (param::chCents), 0.0f, 100.0f);
    else if (mode == 1)
        amountTarget = std::clamp (amountScale * parameters.value (param::chHz), 0.0f, 40.0f);
    else
        amountTarget = (float) (1.0 / secondsOfDivision (parameters.choice (param::chDivision), context.tempo));
    const float mixTarget = std::clamp (parameters.value (param::chMix) + modulation[mod::chMix], 0.0f, 1.0f);
    const float spread = std::clamp (parameters.value (param::chSpread), 0.0f, 1.0f);

    // A new count or mode. A set of pitch-shifted copies changes its count in
    // place (the shifters run on, the gains glide); anything that restarts the
    // copies' phases crossfades from the old set to a new one.
    if (active.count != copies || active.pitchShifted != pitchShifted)
    {
        if (active.count == 0)
        {
            start (active, copies, pitchShifted);
            aim (active, spread);
            active.gainLeft = active.targetLeft;
            active.gainRight = active.targetRight;
        }
        else if (active.pitchShifted && pitchShifted)
        {
            auto gainsLeft = active.gainLeft, gainsRight = active.gainRight;
            start (active, copies, true);
            active.gainLeft = gainsLeft;
            active.gainRight = gainsRight;
        }
        else
        {
            fading = active;
            start (active, copies, pitchShifted);
            aim (active, spread);
            active.gainLeft = active.targetLeft;
            active.gainRight = active.targetRight;
            crossfadePosition = 0;
        }
        lastAmount = -1.0f;
    }
    aim (active, spread);

    const Copies* shiftedSet = active.pitchShifted ? &active : (fading.count > 0 && fading.pitchShifted ? &fading : nullptr);
    const bool fadingRuns = fading.count > 0 && crossfadePosition < crossfadeLength;

    // A shifter sounds in this block where a pitch-shifted set gives its copy
    // a gain or aims one at it; elsewhere its gains are zero and stay zero,
    // so leaving its copy out of the sums changes no sample.
    std::array<bool, maxCopies> sounding {};
    for (int j = 0; j < maxCopies; ++j)
    {
        const auto k = (size_t) j;
        sounding[k] = (active.pitchShifted
                       && (active.gainLeft[k] != 0.0f || active.gainRight[k] != 0.0f
                           || active.targetLeft[k] != 0.0f || active.targetRight[k] != 0.0f))
                      || (fadingRuns && fading.pitchShifted && (fading.gainLeft[k] != 0.0f || fading.gainRight[k] != 0.0f));
    }

    for (int i = 0; i < count; ++i)
    {
        const float a = amount.next (amountTarget);
        float w = mix.next (mixTarget);
        if (warmup > 0)
        {
            --warmup;
            w = 0.0f;
        }
        else
        {
            w *= fade.next (on);
        }

        if (a != lastAmount || copies != lastCount)
        {
            // Copy j's pitch ratio and phase turn per sample, from the outermost
            // copy's and the step between neighbours.
            lastAmount = a;
            lastCount = copies;
            for (int j = 0; j < maxCopies; ++j)
                ratio[(size_t) j] = 1.0f;
            if (shiftedSet != nullptr)
            {
                const int n = shiftedSet->count;
                const double lowest = std::exp2 (-a / 2400.0), step = std::exp2 (a / (1200.0 * (n - 1)));
                double r = lowest;
                for (int j = 0; j < n; ++j, r *= step)
                    ratio[(size_t) j] = (float) r;
            }
            const double angle = pi * a / sampleRate; // copy j turns x_j times this per sample
            for (int j = 0; j < maxCopies; ++j)
            {
                const double x = j < active.count ? active.position[(size_t) j] : 0.0;
                turnRe[(size_t) j] = std::cos (x * angle);
                turnIm[(size_t) j] = std::sin (x * angle);
            }
        }

        const float mono = 0.5f * (left[i] + right[i]);
        std::array<float, maxCopies> shifted {};
        shifters.push (mono);
        for (int j = 0; j < maxCopies; ++j)
        {
            if (sounding[(size_t) j])
                shifted[(size_t) j] = shifters.shift (j, ratio[(size_t) j]);
            else
                shifters.idle (j, ratio[(size_t) j]);
        }
        const auto analytic = hilbert.process (mono);

        const auto sum = [&] (Copies& set, bool glide, float& wetLeft, float& wetRight)
        {
            // Pitch-shifted copies that a smaller count left out fade out on
            // their gliding gains.
            const int extent = set.pitchShifted ? maxCopies : set.count;
            for (int j = 0; j < extent; ++j)
            {
                const auto k = (size_t) j;
                float copy;
                if (set.pitchShifted)
                {
                    if (! sounding[k])
                        continue;
                    copy = shifted[k];
                }
                else
                {
                    const double x = set.position[k];
                    const double angle = pi * a / sampleRate * x;
                    const double tr = &set == &active ? turnRe[k] : std::cos (angle);
                    const double ti = &set == &active ? turnIm[k] : std::sin (angle);
                    const double re = set.re[k] * tr - set.im[k] * ti;
                    set.im[k] = set.re[k] * ti + set.im[k] * tr;
                    set.re[k] = re;
                    copy = (float) (analytic.i * re + analytic.q * set.im[k]);
                }
                if (glide)
                {
                    set.gainLeft[k] += gainCoefficient * (set.targetLeft[k] - set.gainLeft[k]);
                    set.gainRight[k] += gainCoefficient * (set.targetRight[k] - set.gainRight[k]);
                }
                wetLeft += copy * set.gainLeft[k];
                wetRight += copy * set.gainRight[k];
            }
        };

        float wetLeft = 0.0f, wetRight = 0.0f;
        sum (active, true, wetLeft, wetRight);
        if (fadingRuns && crossfadePosition < crossfadeLength)
        {
            const double t = 0.5 * pi * (double) crossfadePosition / crossfadeLength;
            const float in = (float) std::sin (t), out = (float) std::cos (t);
            float oldLeft = 0.0f, oldRight = 0.0f;
            sum (fading, false, oldLeft, oldRight);
            wetLeft = in * wetLeft + out * oldLeft;
            wetRight = in * wetRight + out * oldRight;
            if (++crossfadePosition == crossfadeLength)
            {
                fading = {};
                lastAmount = -1.0f; // the shifters may have served the faded set
            }
        }

        left[i] += w * wetLeft;
        right[i] += w * wetRight;
    }

    // Keep the phasors on the unit circle.
    for (auto* set : { &active, &fading })
        for (int j = 0; j < set->count; ++j)
        {
            const auto k = (size_t) j;
            const double norm = std::sqrt (set->re[k] * set->re[k] + set->im[k] * set->im[k]);
            set->re[k] /= norm;
            set->im[k] /= norm;
        }

    if (! fade.sounding (on))
        clear(); // faded out: switching on again starts from silent lines
}
} // namespace qv::fx

/*
 * Sets up and retunes the string's loop. prepare sizes a power-of-two line and the 5 ms crossfade
 * hold. reset makes the next setLoop design from scratch. setLoop takes the tracker's design and
 * either jumps to it or stores per-sample steps that process applies.
 */
#include "engine/string/KarplusString.h"

#include "dsp/Primitives.h"

#include <juce_core/juce_core.h>

#include <algorithm>

void KarplusString::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz and 8 Hz: ceil(6000) + 16 = 6016, rounded up to 8192, so mask is 8191.
    const int length = juce::nextPowerOfTwo ((int) std::ceil (sampleRate / lowestFrequency) + 16);
    line.assign ((size_t) length, 0.0f);
    mask = length - 1;
    // 240 samples at 48 kHz, so the crossfade moves by 1/240 per sample.
    holdLength = std::max (1, (int) std::floor (0.005 * sampleRate));
    crossfadeStep = 1.0f / (float) holdLength;
    tracker.prepare (sampleRate);
    reset();
}

void KarplusString::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    crossfade = 0.0f;
    holdCounter = 0;
    updatePending = false;
    allpassStale = false;
    allpassIn = allpassOut = 0.0;
    dampedPrevious = dcOutput = 0.0;
    // A negative last delay marks the next delay as the first after a reset, which process tunes
    // at once without a crossfade.
    lastTotalDelay = -1.0;
    periodFrequency = std::numeric_limits<double>::quiet_NaN();
    rampLeft = 0;
    designed = false;
    lastFrequency = lastDecay = lastBrightness = 0.0;
    tracker.reset();
}

void KarplusString::setLoop (double frequency, double decaySeconds, double brightness, int rampSamples,
                             double middleFrequency) noexcept
{
    if (designed && frequency == lastFrequency && decaySeconds == lastDecay && brightness == lastBrightness)
        return;
    lastFrequency = frequency;
    lastDecay = decaySeconds;
    lastBrightness = brightness;

    // A ramp needs a design already in place; otherwise the tracker restarts from scratch and the
    // values are taken at once.
    const bool ramped = rampSamples > 0 && designed;
    design = ramped ? tracker.next (frequency, decaySeconds, brightness)
                    : tracker.restart (frequency, decaySeconds, brightness);

    poleTarget = design.pole;
    gainTarget = design.loopGain;
    phaseDelayTarget = design.phaseDelay;

    if (ramped)
    {
        poleStep = (poleTarget - pole) / rampSamples;
        gainStep = (gainTarget - gain) / rampSamples;
        phaseDelayStep = (phaseDelayTarget - phaseDelay) / rampSamples;
        phaseDelayBend = 0.0;
        if (middleFrequency > 0.0 && rampSamples >= 2)
        {
            // The parabola through the phase delay now (0 samples in), what
            // the filters delay the fundamental by where the ramp has taken
            // them m samples in, and the design's at the end, stepped by
            // forward differences.
            const int m = rampSamples / 2;
            const double share = (double) m / rampSamples;
            const double middle = loopdesign::filtersPhaseDelay (sampleRate, middleFrequency, decaySeconds,
                                                                 pole + share * (poleTarget - pole),
                                                                 dcCoefficient + share * (design.dcCoefficient - dcCoefficient));
            const double firstSlope = (middle - phaseDelay) / m;
            const double curvature = (phaseDelayStep - firstSlope) / (rampSamples - m);
            // The step grows by phaseDelayBend each sample: after m samples the summed steps reach
            // middle, and after rampSamples they reach the target.
            phaseDelayStep = firstSlope + curvature * (1 - m);
            phaseDelayBend = 2.0 * curvature;
        }
        // Stepped at once, the DC blocker's phase delay at the new pitch
        // would be heard a whole ramp before the line's delay allows for
        // it: about 0.016 cent through a fast glide at any brightness.
        dcStep = (design.dcCoefficient - dcCoefficient) / rampSamples;
        dcInputGainStep = ((1.0 + design.dcCoefficient) / 2.0 - dcInputGain) / rampSamples;
        rampLeft = rampSamples;
    }
    else
    {
        pole = poleTarget;
        gain = gainTarget;
        phaseDelay = phaseDelayTarget;
        dcCoefficient = design.dcCoefficient;
        dcInputGain = (1.0 + dcCoefficient) / 2.0;
        designed = true;
        rampLeft = 0;
    }
}

void KarplusString::computeFractional (double totalDelay, double f) noexcept
{
    if (totalDelay == design.totalDelay)
    {
        integerDelay = design.integerDelay;
        allpassCoefficient = design.allpass;
        return;
    }
    // Subtracting 0.6 leaves the allpass a fraction between 0.6 and 1.6: a total delay of 100.3
    // gives 99 and d = 1.3.
    integerDelay = (int) std::floor (totalDelay - 0.6);
    const double d = totalDelay - integerDelay;
    const double w = 2.0 * M_PI * f / sampleRate;
    allpassCoefficient = std::sin (w * (1.0 - d) / 2.0) / std::sin (w * (1.0 + d) / 2.0);
}

#pragma once

#include "engine/string/LoopDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

/** The tuned string of one voice: a delay line closed into a feedback loop
    through a fractional delay, a one-pole damping low-pass, a DC blocker and
    a loop gain.

    The loop is designed at the damped point z = rho e^(j w0) rather than on
    the unit circle: placing the loop's pole exactly there makes the
    fundamental ring at the played frequency and fall 60 dB in the decay time,
    whatever phase and magnitude the damping and DC filters add. Brightness
    sets how much faster the partials near the reference frequency die.

    A steady delay is read through a first-order allpass (flat magnitude, no
    high-frequency loss); a moving delay (vibrato, glide, bend) is read by a
    third-order Lagrange interpolator, whose coefficients need no state and so
    can follow every sample. The two are crossfaded over 5 ms and the allpass is
    only retuned while it is faded out, so its state never clicks: once, when
    a moving delay holds still, not on every sample it moves.

    All loop arithmetic is in double precision; the line stores floats. */
class KarplusString
{
public:
    /** Sizes the line for the lowest loop frequency (8 Hz) and resets. */
    void prepare (double sampleRate);

    /** Clears the line and every filter state; the next design is immediate. */
    void reset() noexcept;

    /** Designs the loop for a frequency (Hz), a -60 dB decay time (s) and a
        brightness (0..1). The loop's filter and gain glide to the new design
        over rampSamples samples (a voice passes its control tick); 0, or the
        first design after a reset, takes it at once. Identical inputs do
        nothing.

        A ramped design starts from the last one (see LoopTracker): under a
        moving pitch the inputs change little between control ticks.

        A caller that knows the pitch at the ramp's middle sample (sample
        rampSamples / 2 - 1 of it, counting from 0) passes it as
        middleFrequency: the phase delay then ramps along the parabola through
        what the ramping filters delay the fundamental by there. Where the
        damping pole moves fast against its distance from 1 (a dark, short
        string under the fastest glides), that delay is far from straight
        between two designs, and a straight ramp of it leaves the loop's
        filters out of step with its line by hundredths of a cent. */
    void setLoop (double frequency, double decaySeconds, double brightness, int rampSamples,
                  double middleFrequency = 0.0) noexcept;

    /** The latest design. */
    const loopdesign::Design& getDesign() const noexcept { return design; }

    /** One sample of the loop: adds the excitation, returns the string's
        output. A caller that has worked out sampleRate / frequency already
        passes it as knownPeriod (saving a division per sample while the
        pitch moves); 0 lets the string work it out. */
    inline float process (double excitation, double frequency, double knownPeriod = 0.0) noexcept;

    /** The filters' phase delay the loop runs with now (samples): the
        latest design's once its ramp is done. */
    double getPhaseDelay() const noexcept { return phaseDelay; }
    /** The damping pole the loop runs with now (ramping to the latest design's). */
    double getRunningPole() const noexcept { return pole; }
    /** The DC blocker's coefficient the loop runs with now. */
    double getRunningDcCoefficient() const noexcept { return dcCoefficient; }
    /** The decay (s) and brightness the latest design was asked for. */
    double getDesignedDecay() const noexcept { return lastDecay; }
    double getDesignedBrightness() const noexcept { return lastBrightness; }

    /** Samples left until the loop reaches its last design. */
    int getRampSamplesLeft() const noexcept { return rampLeft; }

    /** The factor by which the fundamental falls in one period, latest design. */
    double getPerPeriodDecay() const noexcept { return design.perPeriodDecay; }
    bool isDesigned() const noexcept { return designed; }
    double getDampingPole() const noexcept { return poleTarget; }
    double getLoopGain() const noexcept { return gainTarget; }
    double getDesignedTotalDelay() const noexcept { return design.totalDelay; }
    int getDesignedIntegerDelay() const noexcept { return design.integerDelay; }
    double getDesignedAllpass() const noexcept { return design.allpass; }
    /** 0 while the allpass is heard alone, 1 while the Lagrange reader is. */
    float getCrossfade() const noexcept { return crossfade; }

    static constexpr double lowestFrequency = loopdesign::lowestFrequency;
    static constexpr double highestFrequencyDivisor = loopdesign::highestFrequencyDivisor;
    static constexpr double shortestDelay = loopdesign::shortestDelay;
    static constexpr double highestLoopGain = loopdesign::highestLoopGain;

    /** The delay line for the scope: mask + 1 samples, the newest just before the write index. */
    const float* getLine() const noexcept { return line.data(); }
    int getLineMask() const noexcept { return mask; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    /** The allpass for a total delay, at the (clamped) frequency f: the
        design's own when the delay is the designed one. */
    void computeFractional (double totalDelay, double f) noexcept;

    double sampleRate = 48000.0;
    std::vector<float> line;
    int mask = 0;
    int writeIndex = 0;

    bool designed = false;
    double lastFrequency = 0.0, lastDecay = 0.0, lastBrightness = 0.0;

    // What the loop runs with, and what a ramp adds to each per sample, side
    // by side in the same order, so that a ramp's sample is a few paired
    // additions. The DC blocker's coefficient follows the pitch below 500 Hz:
    // it ramps with the phase delay that counts on it, and its input gain
    // (1 + coefficient) / 2 by a stored step of its own.
    double pole = 0.0, gain = 0.0, phaseDelay = 0.0, dcCoefficient = 0.0, dcInputGain = 0.0;
    double poleStep = 0.0, gainStep = 0.0, phaseDelayStep = 0.0, dcStep = 0.0, dcInputGainStep = 0.0;
    double poleTarget = 0.0, gainTarget = 0.0, phaseDelayTarget = 0.0;
    // How much the phase delay's step grows each sample along a curved ramp (0: straight).
    double phaseDelayBend = 0.0;
    int rampLeft = 0;

    loopdesign::LoopTracker tracker;
    loopdesign::Design design;

    int integerDelay = 2;
    double allpassCoefficient = 0.0;
    double allpassIn = 0.0, allpassOut = 0.0;
    double lastTotalDelay = -1.0;
    float crossfade = 0.0f;
    float crossfadeStep = 1.0f;
    int holdCounter = 0;
    int holdLength = 1;
    bool updatePending = false;
    bool allpassStale = false;   // the delay moved while the allpass was faded out

    double dampedPrevious = 0.0;
    double dcOutput = 0.0;

    // The frequency last seen, clamped, and its period (samples).
    double periodFrequency = std::numeric_limits<double>::quiet_NaN(), periodSamples = 0.0, periodClamped = 0.0;
};

inline float KarplusString::process (double excitation, double frequency, double knownPeriod) noexcept
{
    if (rampLeft > 0)
    {
        if (--rampLeft == 0)
        {
            pole = poleTarget;
            gain = gainTarget;
            phaseDelay = phaseDelayTarget;
            dcCoefficient = design.dcCoefficient;
            dcInputGain = (1.0 + dcCoefficient) / 2.0;
        }
        else
        {
            pole += poleStep;
            gain += gainStep;
            phaseDelay += phaseDelayStep;
            dcCoefficient += dcStep;
            dcInputGain += dcInputGainStep;
            phaseDelayStep += phaseDelayBend;
        }
    }

    if (! (frequency == periodFrequency))
    {
        // A held pitch repeats sample after sample: divide only when it moves.
        // The comparisons pass a NaN frequency on as the lowest one.
        const double highest = sampleRate / highestFrequencyDivisor;
        const double f0 = frequency > lowestFrequency ? frequency : lowestFrequency;
        const double f = f0 < highest ? f0 : highest;
        periodFrequency = frequency;
        periodSamples = knownPeriod > 0.0 && f == frequency ? knownPeriod : sampleRate / f;
        periodClamped = f;
    }
    const double delay = periodSamples - phaseDelay;
    const double totalDelay = delay > shortestDelay ? delay : shortestDelay;

    if (totalDelay != lastTotalDelay)
    {
        const bool firstAfterReset = lastTotalDelay < 0.0;
        lastTotalDelay = totalDelay;
        if (firstAfterReset)
        {
            computeFractional (totalDelay, periodClamped);
        }
        else
        {
            holdCounter = holdLength;
            if (crossfade < 1.0f)
                updatePending = true;
            else
                allpassStale = true; // silent: retuned once the delay holds still
        }
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
        if (allpassStale)
        {
            // The allpass settles over the hold before it fades back in.
            computeFractional (totalDelay, periodClamped);
            allpassStale = false;
        }
    }

    if (holdCounter > 0 || updatePending)
    {
        crossfade = std::min (crossfade + crossfadeStep, 1.0f);
        if (crossfade >= 1.0f && (holdCounter < 1 || updatePending))
        {
            // The allpass is silent now: retune it and let it settle for at
            // least 64 samples before it is faded back in.
            computeFractional (totalDelay, periodClamped);
            updatePending = false;
            allpassStale = false;
            holdCounter = holdCounter > 64 ? holdCounter : 64;
        }
    }
    else
    {
        crossfade = std::max (crossfade - crossfadeStep, 0.0f);
    }

    // A stale allpass is only heard again after it is retuned and has
    // settled, so while the delay moves it need not run: the reader alone is
    // heard then, at a crossfade of 1.
    const bool allpassRunning = ! allpassStale;
    double y = 0.0;
    if (allpassRunning)
    {
        const double allpassInput = line[(size_t) ((writeIndex - integerDelay) & mask)];
        y = allpassCoefficient * allpassInput + allpassIn - allpassCoefficient * allpassOut;
        allpassIn = allpassInput;
        allpassOut = y;
    }

    if (crossfade > 0.0f)
    {
        const double t = totalDelay + design.lagrangeCorrection;
        // t is at least 2.7 less a fraction of a sample: truncation floors it.
        const int whole = (int) t;
        double h[4];
        loopdesign::lagrangeWeights (t - whole + 1.0, h);
        const int k = writeIndex - whole;
        const double interpolated = h[0] * line[(size_t) ((k + 1) & mask)]
                                  + h[1] * line[(size_t) (k & mask)]
                                  + h[2] * line[(size_t) ((k - 1) & mask)]
                                  + h[3] * line[(size_t) ((k - 2) & mask)];
        y = allpassRunning ? y + (double) crossfade * (interpolated - y) : interpolated;
    }

    const double damped = (1.0 - pole) * y + pole * dampedPrevious;
    dcOutput = dcInputGain * (damped - dampedPrevious) + dcCoefficient * dcOutput;
    dampedPrevious = damped;

    const auto out = (float) (excitation + gain * dcOutput);
    line[(size_t) writeIndex] = out;
    writeIndex = (writeIndex + 1) & mask;
    return out;
}

#include "engine/string/KarplusString.h"

#include "engine/dsp/Primitives.h"

#include <algorithm>
#include <complex>

namespace
{
using Complex = std::complex<double>;
using qv::dsp::twoPi;

constexpr double ln1000 = 6.907755278982137;


/** The one-pole low-pass (1 - p) / (1 - p z^-1) whose magnitude at w equals target. */
double poleForMagnitude (double target, double w)
{
    if (target >= 0.999999)
        return 0.0;
    const double c = std::max (target * target, 1e-8);
    const double k = -2.0 * (1.0 - c * std::cos (w));
    const double root = std::sqrt (std::max (k * k - 4.0 * (1.0 - c) * (1.0 - c), 0.0));
    const double p = 2.0 * (1.0 - c) / (root - k);
    if (p < 0.0)
        return 0.0;
    return std::min (p, 0.9995);
}

/** Plain division: the design's values are finite, so the library's
    infinity-recovering complex division only costs time. */
Complex divide (Complex a, Complex b)
{
    const double d = b.real() * b.real() + b.imag() * b.imag();
    return { (a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d };
}

Complex onePole (double p, Complex zInverse) { return divide (1.0 - p, 1.0 - p * zInverse); }

Complex allpass (double g, Complex zInverse) { return divide (g + zInverse, 1.0 + g * zInverse); }

/** remainder (x, 2 pi) without the call when |x| <= pi: the quotient then
    rounds to 0 and the remainder is x itself. */
double wrapPhase (double x) { return std::abs (x) <= M_PI ? x : std::remainder (x, twoPi); }
} // namespace

void KarplusString::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const int length = juce::nextPowerOfTwo ((int) std::ceil (sampleRate / lowestFrequency) + 16);
    line.assign ((size_t) length, 0.0f);
    mask = length - 1;
    holdLength = std::max (1, (int) std::floor (0.005 * sampleRate));
    crossfadeStep = 1.0f / (float) holdLength;
    reset();
}

void KarplusString::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    crossfade = 0.0f;
    holdCounter = 0;
    updatePending = false;
    allpassIn = allpassOut = 0.0;
    dampedPrevious = dcOutput = 0.0;
    lastTotalDelay = -1.0;
    periodFrequency = std::numeric_limits<double>::quiet_NaN();
    rampLeft = 0;
    designed = false;
    lastFrequency = lastDecay = lastBrightness = 0.0;
}

KarplusString::Candidate KarplusString::evaluate (double p, const DampedPoint& point) const noexcept
{
    const double w0 = point.w0;
    const Complex zInverse = point.zInverse;
    const Complex filters = onePole (p, zInverse) * point.dcBlocker;

    Candidate c;
    c.phaseDelay = -std::arg (filters) / w0;
    c.remaining = point.period - c.phaseDelay;
    const double remaining = std::max (c.remaining, shortestDelay);
    c.integerDelay = (int) std::floor (remaining - 0.6);
    const double d = remaining - c.integerDelay;

    // Start from the unit-circle allpass for delay d, then correct its phase at
    // the damped point, where the loop's pole has to sit.
    auto phaseError = [&] (double g) { return wrapPhase (w0 * d + std::arg (allpass (g, zInverse))); };
    double g = std::sin ((1.0 - d) * w0 / 2.0) / std::sin ((1.0 + d) * w0 / 2.0);
    for (int step = 0; step < 4; ++step)
    {
        const double e = phaseError (g);
        if (std::abs (e) < 1e-13)
            break;
        const double slope = (phaseError (g + 1e-7) - e) / 1e-7;
        if (std::abs (slope) < 1e-12)
            break;
        g = std::clamp (g - e / slope, -0.9, 0.9);
    }
    c.allpass = g;

    c.loopGain = std::pow (point.rho, (double) c.integerDelay) / (std::abs (filters) * std::abs (allpass (g, zInverse)));
    c.acceptable = c.remaining >= shortestDelay && c.loopGain <= highestLoopGain;
    return c;
}

void KarplusString::setLoop (double frequency, double decaySeconds, double brightness, int rampSamples) noexcept
{
    if (designed && frequency == lastFrequency && decaySeconds == lastDecay && brightness == lastBrightness)
        return;
    lastFrequency = frequency;
    lastDecay = decaySeconds;
    lastBrightness = brightness;

    const double fs = sampleRate;
    const double f = std::clamp (frequency, lowestFrequency, fs / highestFrequencyDivisor);
    const double w0 = twoPi * f / fs;
    const double period = fs / f;

    dcCoefficient = std::exp (-twoPi * std::min (f / 100.0, 5.0) / fs);
    dcInputGain = (1.0 + dcCoefficient) / 2.0;

    const double decay = std::clamp (decaySeconds, 0.005, 600.0);
    const double highDecay = brightness < 0.0 ? 0.003 : 0.003 * std::pow (10.0, 4.0 * brightness);
    const double ratio = std::min (highDecay / decay, 1.0);
    const double relativeLoss = std::pow (10.0, -3.0 * (1.0 / ratio - 1.0) / (decay * f));

    const double referenceW = twoPi * std::min (0.45 * fs, std::max (2.0 * f, 4000.0)) / fs;

    // The one-pole also attenuates the fundamental; aim the pole at the loss
    // relative to it so the reference frequency dies exactly as much faster.
    const double firstPole = poleForMagnitude (relativeLoss, referenceW);
    const double atFundamental = std::abs (onePole (firstPole, std::polar (1.0, -w0)));
    double p = poleForMagnitude (relativeLoss * atFundamental, referenceW);

    const double rho = std::exp (-ln1000 / (decay * fs));
    DampedPoint point;
    point.w0 = w0;
    point.period = period;
    point.rho = rho;
    point.zInverse = std::polar (1.0 / rho, -w0);
    point.dcBlocker = dcInputGain * divide (1.0 - point.zInverse, 1.0 - dcCoefficient * point.zInverse);

    Candidate design = evaluate (p, point);
    if (! design.acceptable && p > 0.0)
    {
        // Too much damping delay or gain above the stability bound: back off the pole.
        double low = 0.0, high = p;
        Candidate atLow;
        bool lowEvaluated = false;
        for (int step = 0; step < 24; ++step)
        {
            const double middle = 0.5 * (low + high);
            const auto candidate = evaluate (middle, point);
            if (candidate.acceptable)
            {
                low = middle;
                atLow = candidate;
                lowEvaluated = true;
            }
            else
            {
                high = middle;
            }
        }
        p = low;
        design = lowEvaluated ? atLow : evaluate (p, point);
    }

    designedTotalDelay = std::max (design.remaining, shortestDelay);
    designedAllpass = design.allpass;
    designedIntegerDelay = design.integerDelay;
    poleTarget = p;
    gainTarget = std::min (design.loopGain, highestLoopGain);
    phaseDelayTarget = design.phaseDelay;
    perPeriodDecay = std::pow (rho, fs / f);

    // How far the Lagrange reader's phase delay at the fundamental falls short
    // of its nominal delay, so the moving-delay path stays in tune as well.
    const double v = designedTotalDelay - std::floor (designedTotalDelay) + 1.0;
    double h[4];
    lagrangeWeights (v, h);
    Complex response;
    for (int k = 0; k < 4; ++k)
        response += h[k] * std::polar (1.0, -k * w0);
    lagrangeCorrection = v + std::arg (response) / w0;

    if (rampSamples > 0 && designed)
    {
        poleStep = (poleTarget - pole) / rampSamples;
        gainStep = (gainTarget - gain) / rampSamples;
        phaseDelayStep = (phaseDelayTarget - phaseDelay) / rampSamples;
        rampLeft = rampSamples;
    }
    else
    {
        pole = poleTarget;
        gain = gainTarget;
        phaseDelay = phaseDelayTarget;
        designed = true;
        rampLeft = 0;
    }
}

void KarplusString::computeFractional (double totalDelay, double w) noexcept
{
    if (totalDelay == designedTotalDelay)
    {
        integerDelay = designedIntegerDelay;
        allpassCoefficient = designedAllpass;
        return;
    }
    integerDelay = (int) std::floor (totalDelay - 0.6);
    const double d = totalDelay - integerDelay;
    allpassCoefficient = std::sin (w * (1.0 - d) / 2.0) / std::sin (w * (1.0 + d) / 2.0);
}

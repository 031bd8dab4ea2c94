#include "engine/string/LoopDesign.h"

#include "engine/dsp/Primitives.h"

#include <algorithm>
#include <cmath>

namespace loopdesign
{
namespace
{
using Complex = std::complex<double>;
using qv::dsp::twoPi;

constexpr double ln1000 = 6.907755278982137;
constexpr double ln10 = 2.302585092994046;

// How close below the stability bound a tracked pole has to be, relative.
constexpr double toleranceOfPole = 1e-6;

/** The one-pole low-pass (1 - p) / (1 - p z^-1) whose magnitude at the angle
    with cosine cosW equals target. */
double poleForMagnitudeAt (double target, double cosW)
{
    if (target >= 0.999999)
        return 0.0;
    const double c = std::max (target * target, 1e-8);
    const double k = -2.0 * (1.0 - c * cosW);
    const double root = std::sqrt (std::max (k * k - 4.0 * (1.0 - c) * (1.0 - c), 0.0));
    const double p = 2.0 * (1.0 - c) / (root - k);
    if (p < 0.0)
        return 0.0;
    return std::min (p, 0.9995);
}

double poleForMagnitude (double target, double w) { return poleForMagnitudeAt (target, std::cos (w)); }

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

/** The unit-circle allpass coefficient for a fractional delay d at angle w. */
double unitCircleAllpass (double d, double w) { return std::sin ((1.0 - d) * w / 2.0) / std::sin ((1.0 + d) * w / 2.0); }

//==============================================================================
// The design from scratch.

struct DampedPoint
{
    double w0 = 0.0, period = 0.0, rho = 1.0;
    Complex zInverse, dcBlocker;
};

struct Candidate
{
    double phaseDelay = 0.0;   // filter phase delay, samples
    double remaining = 0.0;    // delay left for line and allpass
    int integerDelay = 2;
    double allpass = 0.0;
    double loopGain = 0.0;
    bool acceptable = false;
};

Candidate evaluate (double p, const DampedPoint& point)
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
    double g = unitCircleAllpass (d, w0);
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

/** Where a bisection ended on the gain bound: its pole and the gain's slope there. */
struct Bound
{
    bool found = false;
    double pole = 0.0, slope = 0.0;
};

Design scratch (double fs, double frequency, double decaySeconds, double brightness, Bound* bound)
{
    const double f = std::clamp (frequency, lowestFrequency, fs / highestFrequencyDivisor);
    const double w0 = twoPi * f / fs;
    const double period = fs / f;

    Design result;
    result.dcCoefficient = std::exp (-twoPi * std::min (f / 100.0, 5.0) / fs);
    const double dcInputGain = (1.0 + result.dcCoefficient) / 2.0;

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
    point.dcBlocker = dcInputGain * divide (1.0 - point.zInverse, 1.0 - result.dcCoefficient * point.zInverse);

    Candidate design = evaluate (p, point);
    if (! design.acceptable && p > 0.0)
    {
        // Too much damping delay or gain above the stability bound: back off the pole.
        double low = 0.0, high = p;
        Candidate atLow, atHigh = design;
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
                atHigh = candidate;
            }
        }
        p = low;
        design = lowEvaluated ? atLow : evaluate (p, point);

        // Held by the gain bound on both sides of the last step.
        if (bound != nullptr && lowEvaluated && atHigh.remaining >= shortestDelay && atHigh.loopGain > design.loopGain
            && atHigh.integerDelay == design.integerDelay)
            *bound = { true, low, (atHigh.loopGain - design.loopGain) / (high - low) };
    }

    result.totalDelay = std::max (design.remaining, shortestDelay);
    result.allpass = design.allpass;
    result.integerDelay = design.integerDelay;
    result.pole = p;
    result.loopGain = std::min (design.loopGain, highestLoopGain);
    result.phaseDelay = design.phaseDelay;
    result.perPeriodDecay = std::pow (rho, fs / f);

    // How far the Lagrange reader's phase delay at the fundamental falls short
    // of its nominal delay, so the moving-delay path stays in tune as well.
    const double v = result.totalDelay - std::floor (result.totalDelay) + 1.0;
    double h[4];
    lagrangeWeights (v, h);
    Complex response;
    for (int k = 0; k < 4; ++k)
        response += h[k] * std::polar (1.0, -k * w0);
    result.lagrangeCorrection = v + std::arg (response) / w0;
    return result;
}
} // namespace

Design fromScratch (double sampleRate, double frequency, double decaySeconds, double brightness) noexcept
{
    return scratch (sampleRate, frequency, decaySeconds, brightness, nullptr);
}

//==============================================================================
// The tracker: the same design, with what repeats between designs kept, the
// trigonometry shared, and the bound found by Newton steps from the last one.

struct LoopTracker::Point
{
    double w0 = 0.0, period = 0.0, logRho = 0.0;
    Complex unit;            // e^(-j w0)
    Complex zInverse, dcBlocker;
};

struct LoopTracker::Candidate
{
    double phaseDelay = 0.0, remaining = 0.0;
    int integerDelay = 2;
    double allpass = 0.0, loopGain = 0.0;
};

void LoopTracker::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    cachedDecay = -1.0;
    cachedBrightness = -2.0;
    dcArgument = referenceW = -1.0;
    reset();
}

void LoopTracker::reset() noexcept
{
    onBound = false;
}

void LoopTracker::cacheDecayAndBrightness (double decay, double brightness) noexcept
{
    if (decay == cachedDecay && brightness == cachedBrightness)
        return;
    cachedDecay = decay;
    cachedBrightness = brightness;
    logRho = -ln1000 / (decay * sampleRate);
    inverseRho = std::exp (-logRho);
    const double highDecay = brightness < 0.0 ? 0.003 : 0.003 * std::pow (10.0, 4.0 * brightness);
    const double ratio = std::min (highDecay / decay, 1.0);
    // The relative loss per period at the reference frequency is exp(lossExponent / f).
    lossExponent = -3.0 * ln10 * (1.0 / ratio - 1.0) / decay;
}

LoopTracker::Candidate LoopTracker::evaluate (double p, const Point& point) const noexcept
{
    const double w0 = point.w0;
    const Complex u = point.zInverse;
    const Complex filters = onePole (p, u) * point.dcBlocker;

    Candidate c;
    c.phaseDelay = -std::arg (filters) / w0;
    c.remaining = point.period - c.phaseDelay;
    const double remaining = std::max (c.remaining, shortestDelay);
    c.integerDelay = (int) std::floor (remaining - 0.6);
    const double d = remaining - c.integerDelay;

    // Newton's method on the allpass phase at the damped point, with the
    // derivative of arg((g + u) / (1 + g u)) written out rather than sampled.
    // Each step about squares the error, so after one from below 1e-7 rad the
    // next error would be far below 1e-13 and is not worked out.
    ++evaluations;
    double g = unitCircleAllpass (d, w0);
    Complex a = allpass (g, u);
    for (int step = 0; step < 4; ++step)
    {
        const double e = wrapPhase (w0 * d + std::arg (a));
        if (std::abs (e) < 1e-13)
            break;
        const double slope = divide (1.0, g + u).imag() - divide (u, 1.0 + g * u).imag();
        if (std::abs (slope) < 1e-12)
            break;
        g = std::clamp (g - e / slope, -0.9, 0.9);
        a = allpass (g, u);
        if (std::abs (e) < 1e-7)
            break;
    }
    c.allpass = g;
    c.loopGain = std::exp (c.integerDelay * point.logRho) / std::sqrt (std::norm (filters) * std::norm (a));
    return c;
}

int LoopTracker::wholeDelay (double p, const Point& point) const noexcept
{
    const Complex filters = onePole (p, point.zInverse) * point.dcBlocker;
    const double remaining = std::max (point.period + std::arg (filters) / point.w0, shortestDelay);
    return (int) std::floor (remaining - 0.6);
}

Design LoopTracker::finish (double p, const Candidate& chosen, const Point& point) const noexcept
{
    Design result;
    result.totalDelay = std::max (chosen.remaining, shortestDelay);
    result.allpass = chosen.allpass;
    result.integerDelay = chosen.integerDelay;
    result.pole = p;
    result.loopGain = std::min (chosen.loopGain, highestLoopGain);
    result.phaseDelay = chosen.phaseDelay;
    result.perPeriodDecay = std::exp (point.logRho * point.period);
    result.dcCoefficient = dcCoefficient;

    const double v = result.totalDelay - std::floor (result.totalDelay) + 1.0;
    double h[4];
    lagrangeWeights (v, h);
    const Complex u = point.unit;
    const Complex response = h[0] + u * (h[1] + u * (h[2] + u * h[3]));
    result.lagrangeCorrection = v + std::arg (response) / point.w0;
    return result;
}

Design LoopTracker::restart (double frequency, double decaySeconds, double brightness) noexcept
{
    Bound bound;
    const Design result = scratch (sampleRate, frequency, decaySeconds, brightness, &bound);
    onBound = bound.found;
    boundDrift = 0.0;
    boundPole = bound.pole;
    boundSlope = bound.slope;
    return result;
}

Design LoopTracker::next (double frequency, double decaySeconds, double brightness) noexcept
{
    const double fs = sampleRate;
    const double f = std::clamp (frequency, lowestFrequency, fs / highestFrequencyDivisor);
    const double decay = std::clamp (decaySeconds, 0.005, 600.0);
    cacheDecayAndBrightness (decay, brightness);

    const double dc = std::min (f / 100.0, 5.0);
    if (dc != dcArgument)
    {
        dcArgument = dc;
        dcCoefficient = std::exp (-twoPi * dc / fs);
    }
    const double reference = twoPi * std::min (0.45 * fs, std::max (2.0 * f, 4000.0)) / fs;
    if (reference != referenceW)
    {
        referenceW = reference;
        referenceCos = std::cos (reference);
    }

    Point point;
    point.w0 = twoPi * f / fs;
    point.period = fs / f;
    point.logRho = logRho;
    point.unit = Complex (std::cos (point.w0), -std::sin (point.w0));
    point.zInverse = inverseRho * point.unit;
    point.dcBlocker = (1.0 + dcCoefficient) / 2.0 * divide (1.0 - point.zInverse, 1.0 - dcCoefficient * point.zInverse);

    const double relativeLoss = std::exp (lossExponent / f);
    const double firstPole = poleForMagnitudeAt (relativeLoss, referenceCos);
    const double aimed = poleForMagnitudeAt (relativeLoss * std::abs (onePole (firstPole, point.unit)), referenceCos);

    if (! onBound || aimed <= 0.0)
    {
        const Candidate c = evaluate (aimed, point);
        if (aimed <= 0.0 || (c.remaining >= shortestDelay && c.loopGain <= highestLoopGain))
            return finish (aimed, c, point);
    }
    else
    {
        // The gain rises with the pole; the design wants the largest pole
        // whose gain stays within the bound. The search from scratch ends
        // within 2^-24 of the aimed pole below it; these steps end within a
        // millionth of the pole, far below anything the damping could make
        // heard, and pitch and decay do not depend on it.
        // Start where the bound would be if it kept moving as it did.
        double q = std::min (boundPole + boundDrift, aimed), slope = boundSlope;
        double previousPole = 0.0, previousMargin = 0.0;
        for (int step = 0; step < 4; ++step)
        {
            const Candidate c = evaluate (q, point);
            if (c.remaining < shortestDelay)
                break; // the delay bound binds here
            const double margin = highestLoopGain - c.loopGain;
            if (step > 0 && q != previousPole)
            {
                // A slope far from the last one is a step in the gain (the
                // line's whole delay changing within the step), where the
                // bound need not be the one the search from scratch finds.
                const double secant = (previousMargin - margin) / (q - previousPole);
                if (! (secant > 0.25 * boundSlope && secant < 4.0 * boundSlope))
                    break;
                slope = secant;
            }
            const double tolerance = slope * q * toleranceOfPole;
            if (margin >= 0.0 && (margin <= tolerance || q >= aimed))
            {
                // The gain steps where the line's whole delay changes, so it
                // only rises with the pole between two such steps: with one
                // between this pole and the aimed one, the aimed pole may be
                // stable after all, and is then the design.
                if (q < aimed && wholeDelay (aimed, point) != c.integerDelay)
                {
                    const Candidate atAimed = evaluate (aimed, point);
                    if (atAimed.remaining >= shortestDelay && atAimed.loopGain <= highestLoopGain)
                    {
                        onBound = false;
                        return finish (aimed, atAimed, point);
                    }
                }
                onBound = q < aimed;
                boundDrift = q - boundPole;
                boundPole = q;
                boundSlope = slope;
                return finish (q, c, point);
            }
            previousPole = q;
            previousMargin = margin;
            // Aim a little inside the bound so the step lands on the stable side.
            q = std::clamp (q + (margin - 0.5 * tolerance) / slope, 0.0, aimed);
        }
    }
    ++fallbacks;
    return restart (frequency, decaySeconds, brightness);
}
} // namespace loopdesign

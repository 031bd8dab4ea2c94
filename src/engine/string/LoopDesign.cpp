#include "engine/string/LoopDesign.h"

#include "dsp/Primitives.h"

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
// The pitch is exact for any pole, but the line's delay is what the pole's
// phase delay leaves of the period, and at a dark, short, low string that
// phase delay moves about 0.04 cent per millionth of the pole: a tracked
// design a millionth below the bound reads the line a few hundredths of a
// cent away from where the design from scratch (within 2^-24 of the bound)
// reads it. A ten-millionth keeps the two within a hundredth of a cent.
// A Newton step lands far closer than that to where it aims; only the first
// candidate, placed where the last bounds predict, misses the narrower band
// more often (where the line's whole delay steps, the bound steps aside).
constexpr double toleranceOfPole = 1e-7;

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

double filtersPhaseDelay (double sampleRate, double frequency, double decaySeconds, double pole, double dcCoefficient) noexcept
{
    const double f = std::clamp (frequency, lowestFrequency, sampleRate / highestFrequencyDivisor);
    const double w0 = twoPi * f / sampleRate;
    const double rho = std::exp (-ln1000 / (std::clamp (decaySeconds, 0.005, 600.0) * sampleRate));
    const Complex zInverse = std::polar (1.0 / rho, -w0);
    const Complex dcBlocker = (1.0 + dcCoefficient) / 2.0 * divide (1.0 - zInverse, 1.0 - dcCoefficient * zInverse);
    return -std::arg (onePole (pole, zInverse) * dcBlocker) / w0;
}

//==============================================================================
// The tracker: the same design, with what repeats between designs kept, the
// trigonometry shared, and the bound found by Newton steps from the last one.

namespace
{
/** Newton's method on the allpass phase at the damped point, from the
    unit-circle allpass, with the derivative of arg((g + u) / (1 + g u))
    written out rather than sampled. Each step about squares the error, so
    after one from below 1e-7 rad the next error would be far below 1e-13
    and is not worked out. The tracker's stand-by for its closed form. */
double allpassByNewton (double d, double w0, Complex u)
{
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
    return g;
}

// The short series below serve where their argument is within 1/64 of the
// last one worked out in full, with fewer terms within 1/1024: their first
// left-out terms are below 1e-20, so they agree with the library's
// functions to a unit or two in the last place.
constexpr double nearby = 1.0 / 64.0, close = 1.0 / 1024.0;
} // namespace

double LoopTracker::NearbyExp::operator() (double newX, bool allowed) noexcept
{
    const double t = newX - x;
    if (allowed && anchored && std::abs (t) < nearby)
    {
        if (std::abs (t) < close)
            return value * (1.0 + t * (1.0 + t * (1.0 / 2.0 + t * (1.0 / 6.0 + t * (1.0 / 24.0 + t * (1.0 / 120.0))))));
        return value * (1.0 + t * (1.0 + t * (1.0 / 2.0 + t * (1.0 / 6.0 + t * (1.0 / 24.0 + t * (1.0 / 120.0
                            + t * (1.0 / 720.0 + t * (1.0 / 5040.0 + t * (1.0 / 40320.0)))))))));
    }
    anchored = true;
    x = newX;
    value = std::exp (newX);
    return value;
}

void LoopTracker::NearbyTurn::operator() (double newAngle, double& c, double& s, bool allowed) noexcept
{
    const double t = newAngle - angle;
    if (allowed && anchored && std::abs (t) < nearby)
    {
        const double t2 = t * t;
        double ct, st;
        if (std::abs (t) < close)
        {
            ct = 1.0 - t2 * (1.0 / 2.0 - t2 * (1.0 / 24.0 - t2 * (1.0 / 720.0)));
            st = t * (1.0 - t2 * (1.0 / 6.0 - t2 * (1.0 / 120.0)));
        }
        else
        {
            ct = 1.0 - t2 * (1.0 / 2.0 - t2 * (1.0 / 24.0 - t2 * (1.0 / 720.0 - t2 * (1.0 / 40320.0))));
            st = t * (1.0 - t2 * (1.0 / 6.0 - t2 * (1.0 / 120.0 - t2 * (1.0 / 5040.0 - t2 * (1.0 / 362880.0)))));
        }
        c = cosine * ct - sine * st;
        s = sine * ct + cosine * st;
        return;
    }
    anchored = true;
    angle = newAngle;
    cosine = c = std::cos (newAngle);
    sine = s = std::sin (newAngle);
}

double LoopTracker::NearbyAngle::operator() (Complex z, bool allowed) noexcept
{
    // z conj(at) has turned by the difference of the two angles.
    const double re = z.real() * at.real() + z.imag() * at.imag();
    const double im = z.imag() * at.real() - z.real() * at.imag();
    if (allowed && re > 0.0 && std::abs (im) < nearby * re)
    {
        const double r = im / re, r2 = r * r;
        const double turn = std::abs (r) < close ? r * (1.0 - r2 * (1.0 / 3.0 - r2 * (1.0 / 5.0)))
                                                 : r * (1.0 - r2 * (1.0 / 3.0 - r2 * (1.0 / 5.0 - r2 * (1.0 / 7.0 - r2 * (1.0 / 9.0)))));
        // Near the cut at pi the library's angle wraps; leave that to it.
        const double result = angle + turn;
        if (std::abs (result) < 3.0)
            return result;
    }
    at = z;
    angle = std::atan2 (z.imag(), z.real());
    return angle;
}

struct LoopTracker::Point
{
    double w0 = 0.0, period = 0.0, logRho = 0.0;
    double cosW = 1.0, sinW = 0.0;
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
    // A fresh note's designs depend on its own inputs alone, not on what
    // the voice played before.
    lossExp = periodExp = {};
    unitTurn = {};
    readerAngle = {};
    atBound = atAimed = {};
    boundsKnown = 0;
}

bool LoopTracker::cacheDecayAndBrightness (double decay, double brightness) noexcept
{
    if (decay == cachedDecay && brightness == cachedBrightness)
        return false;
    cachedDecay = decay;
    cachedBrightness = brightness;
    logRho = -ln1000 / (decay * sampleRate);
    inverseRho = std::exp (-logRho);
    const double rho = 1.0 / inverseRho;
    coshLogRho = 0.5 * (inverseRho + rho);
    sinhSquaredLogRho = 0.25 * (inverseRho - rho) * (inverseRho - rho);
    // |(g + u) / (1 + g u)|^2 = 1 + (|u|^2 - 1)(1 - g^2) / |1 + g u|^2 with
    // |u| = 1 / rho, largest where g u is real and -|g| / rho, and then
    // growing with |g|: at most at |g| = 0.9.
    allpassMostGain = std::sqrt (1.0 + (inverseRho * inverseRho - 1.0) * 0.19 / ((1.0 - 0.9 * inverseRho) * (1.0 - 0.9 * inverseRho)));
    rhoPowerOf = -1;
    const double highDecay = brightness < 0.0 ? 0.003 : 0.003 * std::pow (10.0, 4.0 * brightness);
    const double ratio = std::min (highDecay / decay, 1.0);
    // The relative loss per period at the reference frequency is exp(lossExponent / f).
    lossExponent = -3.0 * ln10 * (1.0 / ratio - 1.0) / decay;
    return true;
}

LoopTracker::Candidate LoopTracker::evaluate (double p, const Point& point, Anchors& anchors) noexcept
{
    const double w0 = point.w0;
    const Complex u = point.zInverse;
    const Complex filters = onePole (p, u) * point.dcBlocker;

    Candidate c;
    c.phaseDelay = -anchors.filters (filters, nearbyAllowed) / w0;
    c.remaining = point.period - c.phaseDelay;
    const double remaining = std::max (c.remaining, shortestDelay);
    c.integerDelay = (int) std::floor (remaining - 0.6);
    const double d = remaining - c.integerDelay;

    // The allpass g puts (g + u) / (1 + g u) at the angle -w0 d. With
    // u = e^(-j w0) / rho, that is the quadratic
    //     sin(w0 (d + 1)) g^2 + 2 cosh(log rho) sin(w0 d) g + sin(w0 (d - 1)) = 0,
    // whose root next to the unit-circle allpass is taken in the form
    // without cancellation; its discriminant is sin^2 w0 + sinh^2(log rho) sin^2(w0 d).
    ++evaluations;
    double cosWd, sinWd;
    anchors.fraction (w0 * d, cosWd, sinWd, nearbyAllowed);
    const double root = std::sqrt (point.sinW * point.sinW + sinhSquaredLogRho * sinWd * sinWd);
    const double k = coshLogRho * sinWd;
    double g = k >= 0.0 ? -(sinWd * point.cosW - cosWd * point.sinW) / (k + root)
                        : (root - k) / (sinWd * point.cosW + cosWd * point.sinW);
    if (! (std::abs (g) <= 0.9))
        g = allpassByNewton (d, w0, u);
    c.allpass = g;

    if (c.integerDelay != rhoPowerOf)
    {
        rhoPowerOf = c.integerDelay;
        rhoPower = std::exp (c.integerDelay * point.logRho);
    }
    // 1 / |(g + u) / (1 + g u)| without the division of complex numbers;
    // the filters' part is ready long before the allpass.
    c.loopGain = rhoPower / std::sqrt (std::norm (filters)) * std::sqrt (std::norm (1.0 + g * u) / std::norm (g + u));
    return c;
}

bool LoopTracker::aimedMayBeStable (double p, int wholeAtBound, const Point& point) noexcept
{
    const Complex filters = onePole (p, point.zInverse) * point.dcBlocker;
    const double remaining = std::max (point.period + atAimed.filters (filters, nearbyAllowed) / point.w0, shortestDelay);
    const int whole = (int) std::floor (remaining - 0.6);
    if (whole == wholeAtBound)
        return false;
    // The loop's gain is rho^N / (|filters| |allpass|); a dark string's
    // aimed pole nearly always needs one a tenth or more above the bound,
    // which this finds without solving for the allpass.
    const double leastGain = std::exp (whole * point.logRho) / (std::sqrt (std::norm (filters)) * allpassMostGain);
    return leastGain <= highestLoopGain * (1.0 + 1e-9);
}

Design LoopTracker::finish (double p, const Candidate& chosen, const Point& point) noexcept
{
    Design result;
    result.totalDelay = std::max (chosen.remaining, shortestDelay);
    result.allpass = chosen.allpass;
    result.integerDelay = chosen.integerDelay;
    result.pole = p;
    result.loopGain = std::min (chosen.loopGain, highestLoopGain);
    result.phaseDelay = chosen.phaseDelay;
    result.perPeriodDecay = periodExp (point.logRho * point.period, nearbyAllowed);
    result.dcCoefficient = dcCoefficient;

    const double v = result.totalDelay - std::floor (result.totalDelay) + 1.0;
    double h[4];
    lagrangeWeights (v, h);
    const Complex u = point.unit;
    const Complex response = h[0] + u * (h[1] + u * (h[2] + u * h[3]));
    result.lagrangeCorrection = v + readerAngle (response, nearbyAllowed) / point.w0;
    return result;
}

Design LoopTracker::restart (double frequency, double decaySeconds, double brightness) noexcept
{
    Bound bound;
    const Design result = scratch (sampleRate, frequency, decaySeconds, brightness, &bound);
    onBound = bound.found;
    boundsKnown = 0;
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
    nearbyAllowed = ! cacheDecayAndBrightness (decay, brightness);
    if (! nearbyAllowed)
        boundsKnown = 0;

    const double dc = std::min (f / 100.0, 5.0);
    if (dc != dcArgument)
    {
        dcArgument = dc;
        // In full: the string's DC blocker runs on it sample by sample, where a
        // unit in its last place is heard in the renders' last bits.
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
    unitTurn (point.w0, point.cosW, point.sinW, nearbyAllowed);
    point.unit = Complex (point.cosW, -point.sinW);
    point.zInverse = inverseRho * point.unit;
    point.dcBlocker = (1.0 + dcCoefficient) / 2.0 * divide (1.0 - point.zInverse, 1.0 - dcCoefficient * point.zInverse);

    const double relativeLoss = lossExp (lossExponent / f, nearbyAllowed);
    const double firstPole = poleForMagnitudeAt (relativeLoss, referenceCos);
    const double atFundamental = (1.0 - firstPole) / std::sqrt (std::norm (1.0 - firstPole * point.unit));
    const double aimed = poleForMagnitudeAt (relativeLoss * atFundamental, referenceCos);

    if (! onBound || aimed <= 0.0)
    {
        boundsKnown = 0;
        const Candidate c = evaluate (aimed, point, atAimed);
        if (aimed <= 0.0 || (c.remaining >= shortestDelay && c.loopGain <= highestLoopGain))
            return finish (aimed, c, point);
    }
    else
    {
        // The gain rises with the pole; the design wants the largest pole
        // whose gain stays within the bound. The search from scratch ends
        // within 2^-24 of the aimed pole below it; these steps end within a
        // ten-millionth of the pole as the gain's slope has it (two where
        // the slope is moving fast), far below anything the damping could
        // make heard, and pitch and decay do not depend on it.
        // Start where the bound would be if it kept moving as it did. While
        // only the pitch moves, the bound itself (not the poles chosen, which
        // sit anywhere within the tolerance below it) moves smoothly, and the
        // last three places it was at predict the next within a small part
        // of the tolerance: the first step then lands in the middle of it.
        double q = boundPole + boundDrift, predicted = 0.0;
        if (boundsKnown >= 3)
        {
            predicted = 3.0 * (boundAt[0] - boundAt[1]) + boundAt[2];
            q = predicted * (1.0 - 0.5 * toleranceOfPole);
        }
        // A branch rather than a minimum: the first candidate need not wait
        // for the aimed pole, which it nearly always lies below.
        if (aimed < q)
        {
            q = aimed;
            predicted = 0.0;
        }
        double slope = boundSlope;
        double previousPole = 0.0, previousMargin = 0.0;
        for (int step = 0; step < 4; ++step)
        {
            const Candidate c = evaluate (q, point, atBound);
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
                if (q < aimed && aimedMayBeStable (aimed, c.integerDelay, point))
                {
                    const Candidate aimedCandidate = evaluate (aimed, point, atAimed);
                    if (aimedCandidate.remaining >= shortestDelay && aimedCandidate.loopGain <= highestLoopGain)
                    {
                        onBound = false;
                        boundsKnown = 0;
                        return finish (aimed, aimedCandidate, point);
                    }
                }
                onBound = q < aimed;
                boundDrift = q - boundPole;
                boundPole = q;
                boundSlope = slope;
                if (onBound)
                {
                    // Where the line's whole delay changes, the bound steps
                    // aside: the places before the step move with it.
                    const double at = q + margin / slope;
                    if (c.integerDelay != boundDelay)
                    {
                        const double shift = predicted != 0.0 ? at - predicted : 0.0;
                        for (auto& b : boundAt)
                            b += shift;
                        if (predicted == 0.0)
                            boundsKnown = 0;
                    }
                    boundAt[2] = boundAt[1];
                    boundAt[1] = boundAt[0];
                    boundAt[0] = at;
                    boundDelay = c.integerDelay;
                    ++boundsKnown;
                }
                else
                {
                    boundsKnown = 0;
                }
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

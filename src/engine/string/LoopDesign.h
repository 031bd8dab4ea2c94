#pragma once

#include <complex>

/*  The design of a string loop: the damping pole, loop gain and fractional
    delay that make the fundamental ring at the played frequency and fall
    60 dB in the decay time, with the brightness setting how much faster the
    high partials die.

    Every candidate damping pole is completed so that the loop's pole sits
    exactly at the damped point z = rho e^(j w0): its filters' phase is taken
    out of the delay, a first-order allpass supplies the fractional rest
    (refined by Newton's method at the damped point, not the unit circle) and
    the gain makes up every magnitude. So pitch and decay are exact for any
    pole; the search only picks the pole itself, the one the brightness asks
    for, or, where that loop would need a gain at or above 0.99999 or less
    than 2.7 samples of delay, the largest pole below it that is stable.

    From scratch that search is a 24-step bisection. A voice redesigns its
    loop every 16 samples while its pitch moves (vibrato, bend, glide,
    modulation), and its inputs then move very little from one design to the
    next: LoopTracker keeps what the last design found (the stability bound's
    pole and slope, values that depend on the decay or brightness alone) and
    finds the next bound in one or two Newton steps. Where the bound is not
    where the last one predicts, it designs from scratch.

    While only the pitch moves (the decay and brightness hold), the bound
    itself moves smoothly, and the last three places it was at predict the
    next well within the tolerance, so one candidate is nearly always enough;
    the exponentials, sines and angles of values that moved a little since
    the last design then come from the last ones by short series. For every
    candidate the allpass that puts the phase right at the damped point is
    the root of a quadratic, solved outright (within a unit or two in the
    last place, where Newton's method stopped up to 2e-10 short of it). */
namespace loopdesign
{
/** A finished loop design: what the string loop runs with. */
struct Design
{
    double pole = 0.0;          ///< damping low-pass pole
    double loopGain = 0.0;
    double phaseDelay = 0.0;    ///< damping and DC filters' phase delay at the fundamental, samples
    double totalDelay = 0.0;    ///< what the line and allpass (or interpolator) add, samples
    int integerDelay = 2;
    double allpass = 0.0;
    double lagrangeCorrection = 0.0; ///< the interpolator's phase delay shortfall at the fundamental
    double perPeriodDecay = 0.0;     ///< the factor the fundamental falls by in one period
    double dcCoefficient = 0.0;
};

constexpr double lowestFrequency = 8.0;
constexpr double highestFrequencyDivisor = 2.75;
constexpr double shortestDelay = 2.7;
constexpr double highestLoopGain = 0.99999;

/** The design from scratch, bisecting for the stable pole where needed. */
Design fromScratch (double sampleRate, double frequency, double decaySeconds, double brightness) noexcept;

/** What a damping pole and DC blocker coefficient delay the fundamental by
    (samples) at the damped point of a frequency and decay, as a design
    reckons it: for loops whose filters run between two designs. */
double filtersPhaseDelay (double sampleRate, double frequency, double decaySeconds, double pole, double dcCoefficient) noexcept;

/** The third-order Lagrange interpolator's weights for a delay v in [1, 2).
    A moving delay runs this every sample: multiplications only. */
inline void lagrangeWeights (double v, double* h) noexcept
{
    const double a = v - 1.0, b = v - 2.0, c = v - 3.0;
    const double vb = v * b, ac = a * c;
    h[0] = -(ac * b) * (1.0 / 6.0);
    h[1] = vb * c * 0.5;
    h[2] = -(v * ac) * 0.5;
    h[3] = vb * a * (1.0 / 6.0);
}

/** Designs one voice's loop again and again as its inputs move, starting
    each search from the last design. Plain state, no allocation. */
class LoopTracker
{
public:
    void prepare (double sampleRate) noexcept;

    /** Forgets the last design: the next one is from scratch. */
    void reset() noexcept;

    /** The design for these inputs, found from the last one where it can be;
        within two ten-millionths of the pole that fromScratch would choose
        and with the same pitch and decay. */
    Design next (double frequency, double decaySeconds, double brightness) noexcept;

    /** The design from scratch; the next call to next() starts from it. */
    Design restart (double frequency, double decaySeconds, double brightness) noexcept;

    /** How many designs fell back to the search from scratch, and how many
        candidate loops next() has tried (for tests). */
    int getFallbacks() const noexcept { return fallbacks; }
    long getEvaluations() const noexcept { return evaluations; }

private:
    struct Point;
    struct Candidate;

    /** exp(x) from the last exponential worked out in full, where x has moved little. */
    struct NearbyExp
    {
        double x = 0.0, value = 1.0;
        bool anchored = false;
        double operator() (double newX, bool allowed) noexcept;
    };

    /** cos and sin of an angle from the last pair worked out in full, where it has moved little. */
    struct NearbyTurn
    {
        double angle = 0.0, cosine = 1.0, sine = 0.0;
        bool anchored = false;
        void operator() (double newAngle, double& c, double& s, bool allowed) noexcept;
    };

    /** The angle of a complex number from the last one worked out in full, where it has turned little. */
    struct NearbyAngle
    {
        std::complex<double> at;
        double angle = 0.0;
        double operator() (std::complex<double> z, bool allowed) noexcept;
    };

    /** What the series of one kind of candidate start from: the bound's or
        aimed pole's, whose angles differ too much to share. */
    struct Anchors
    {
        NearbyAngle filters;
        NearbyTurn fraction;
    };

    Candidate evaluate (double pole, const Point& point, Anchors& anchors) noexcept;
    Design finish (double pole, const Candidate& chosen, const Point& point) noexcept;
    /** Whether the aimed pole, whose line's whole delay differs from the
        bound's, may give a stable loop after all: false where even the
        allpass's largest possible gain at the damped point cannot bring its
        loop's gain down to the bound. */
    bool aimedMayBeStable (double pole, int wholeAtBound, const Point& point) noexcept;
    bool cacheDecayAndBrightness (double decay, double brightness) noexcept;

    double sampleRate = 48000.0;

    // Values of the decay and brightness alone, kept while they hold.
    double cachedDecay = -1.0, cachedBrightness = -2.0;
    double logRho = 0.0, inverseRho = 1.0, lossExponent = 0.0;
    // The DC blocker and the reference angle change only below 500 Hz and above 2 kHz.
    double dcArgument = -1.0, dcCoefficient = 0.0;
    double referenceW = -1.0, referenceCos = 1.0;
    // rho^N for the line's whole delay N, and the allpass quadratic's
    // cosh and sinh^2 of log rho.
    int rhoPowerOf = -1;
    double rhoPower = 1.0, coshLogRho = 1.0, sinhSquaredLogRho = 0.0;
    // The largest magnitude an allpass with a coefficient within +-0.9 has at
    // the damped point.
    double allpassMostGain = 1.0;

    // What the last designs worked out in full, for the next ones near them.
    NearbyExp lossExp, periodExp;
    NearbyTurn unitTurn;
    NearbyAngle readerAngle;
    Anchors atBound, atAimed;
    // Only the pitch moved since the last design: the series may serve.
    // A design whose decay or brightness moved (a release, a brightness
    // sweep) works everything out in full, as the designs before it did.
    bool nearbyAllowed = false;

    // Where the last design met the stability bound.
    bool onBound = false;
    double boundPole = 0.0, boundSlope = 0.0, boundDrift = 0.0;
    // Where the last designs put the bound itself (the pole where the gain
    // meets it), newest first, while only the pitch moves.
    double boundAt[3] {};
    int boundsKnown = 0, boundDelay = 0;
    int fallbacks = 0;
    mutable long evaluations = 0;
};
} // namespace loopdesign

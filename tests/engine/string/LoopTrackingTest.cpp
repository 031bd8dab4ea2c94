#include <gtest/gtest.h>

#include "engine/string/LoopDesign.h"

#include <cmath>
#include <complex>
#include <functional>

namespace loop_tracking_test
{

/*  A voice under moving pitch redesigns its loop every 16 samples, starting
    from the last design. These tests follow pitch tracks tick by tick and hold
    each tracked design to the design from scratch at the same inputs: the
    loop pole each one actually places (found from its coefficients, for the
    allpass reader of a steady delay and the interpolator of a moving one)
    rings at the same pitch within 0.01 cent and decays in the same time
    within 0.1 %. */

namespace
{
using Complex = std::complex<double>;
using loopdesign::Design;

struct Ring
{
    double hertz = 0.0, t60 = 0.0;
};

/** The pole of the loop closed through the line read by `reader`, the
    design's damping and DC filters and its gain, found by Newton's method on
    log L(z) = 0 from the damped point the design aimed at. */
template <typename Reader>
Ring loopPole (const Design& d, double fs, double frequency, double decay, Reader reader)
{
    const double w0 = 2.0 * M_PI * frequency / fs;
    const double a = d.dcCoefficient;
    const auto logLoop = [&] (Complex s)
    {
        const Complex zi = std::exp (-s);
        const Complex damping = (1.0 - d.pole) / (1.0 - d.pole * zi);
        const Complex dc = (1.0 + a) / 2.0 * (1.0 - zi) / (1.0 - a * zi);
        return std::log (d.loopGain * damping * dc * reader (zi, s));
    };
    Complex s (-6.907755278982137 / (decay * fs), w0);
    for (int step = 0; step < 8; ++step)
    {
        const Complex f = logLoop (s);
        const Complex h (1e-7, 0.0);
        const Complex slope = (logLoop (s + h) - f) / h;
        s -= f / slope;
    }
    return { s.imag() * fs / (2.0 * M_PI), -6.907755278982137 / (s.real() * fs) };
}

Ring allpassRing (const Design& d, double fs, double f, double decay)
{
    return loopPole (d, fs, f, decay, [&] (Complex zi, Complex s)
                     { return std::exp (-(double) d.integerDelay * s) * (d.allpass + zi) / (1.0 + d.allpass * zi); });
}

/** The interpolator reads the line at the period less the filters' phase
    delay, as the string does sample by sample while its delay moves. */
Ring interpolatorRing (const Design& d, double fs, double f, double decay)
{
    const double t = std::max (fs / f - d.phaseDelay, loopdesign::shortestDelay) + d.lagrangeCorrection;
    const double whole = std::floor (t);
    double h[4];
    loopdesign::lagrangeWeights (t - whole + 1.0, h);
    return loopPole (d, fs, f, decay, [&] (Complex zi, Complex s)
                     {
                         Complex sum;
                         for (int k = 0; k < 4; ++k)
                             sum += h[k] * std::pow (zi, (double) k);
                         return std::exp (-(whole - 1.0) * s) * sum;
                     });
}

double cents (double a, double b) { return 1200.0 * std::log2 (a / b); }

struct Track
{
    double sampleRate;
    int note;
    double decayFrom, decayTo;   // the decay moves (a release) when the two differ
    double brightness;
    std::function<double (double)> cents; // the pitch's offset from the note at a time (s), cents
    int every = 7;                        // compare every this many ticks
};

/** A vibrato's offset: cents of depth at rate Hz. */
std::function<double (double)> vibratoOffset (double rate, double depth)
{
    return [rate, depth] (double t) { return depth * std::sin (2.0 * M_PI * rate * t); };
}

struct Worst
{
    double cents = 0.0, t60 = 0.0, pole = 0.0;
    int designs = 0, compared = 0;
};

/** Follows a track for a third of a second, comparing every track.every-th tick. */
void follow (const Track& track, Worst& worst, int& fallbacks, long& evaluations)
{
    const double fs = track.sampleRate;
    const double centre = 440.0 * std::exp2 ((track.note - 69) / 12.0);
    loopdesign::LoopTracker tracker;
    tracker.prepare (fs);
    const int ticks = (int) (fs / 3.0 / 16.0);
    for (int tick = 0; tick < ticks; ++tick)
    {
        const double seconds = tick * 16.0 / fs;
        const double f = centre * std::exp2 (track.cents (seconds) / 1200.0);
        const double x = (double) tick / ticks;
        const double decay = track.decayFrom * std::pow (track.decayTo / track.decayFrom, x);
        const Design tracked = tick == 0 ? tracker.restart (f, decay, track.brightness) : tracker.next (f, decay, track.brightness);
        ++worst.designs;
        if (tick % track.every != 0)
            continue;

        const Design exact = loopdesign::fromScratch (fs, f, decay, track.brightness);
        const double fc = std::min (f, fs / loopdesign::highestFrequencyDivisor);
        const double dc = std::clamp (decay, 0.005, 600.0);
        for (const bool interpolated : { false, true })
        {
            const auto ring = [&] (const Design& d) { return interpolated ? interpolatorRing (d, fs, fc, dc) : allpassRing (d, fs, fc, dc); };
            const Ring a = ring (tracked), b = ring (exact);
            if (! interpolated) // the measure itself: from scratch, the pole sits where it was aimed
            {
                EXPECT_LT (std::abs (cents (b.hertz, fc)), 0.001) << "note " << track.note << " at " << fs << " Hz";
            }
            const double c = std::abs (cents (a.hertz, b.hertz));
            const double t = std::abs (a.t60 / b.t60 - 1.0);
            worst.cents = std::max (worst.cents, c);
            worst.t60 = std::max (worst.t60, t);
            EXPECT_LT (c, 0.01) << "note " << track.note << " at " << fs << " Hz, tick " << tick << (interpolated ? ", interpolator" : ", allpass");
            EXPECT_LT (t, 0.001) << "note " << track.note << " at " << fs << " Hz, tick " << tick << (interpolated ? ", interpolator" : ", allpass");
        }
        // The damping pole, which sets how fast the partials above die.
        worst.pole = std::max (worst.pole, std::abs (tracked.pole - exact.pole));
        EXPECT_NEAR (tracked.pole, exact.pole, 1e-5) << "note " << track.note << " at " << fs << " Hz, tick " << tick;
        ++worst.compared;
    }
    fallbacks += tracker.getFallbacks();
    evaluations += tracker.getEvaluations();
}
} // namespace

TEST (LoopTracking, FollowsVibratoAndReleaseWithThePitchAndDecayOfTheDesignFromScratch)
{
    const int notes[] = { 28, 45, 60, 69, 81, 93, 105 };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    struct Sound
    {
        double decayFrom, decayTo, brightness;
    };
    const Sound sounds[] = { { 60.0, 60.0, 0.5 }, { 4.0, 4.0, 0.2 }, { 8.0, 0.3, 0.8 }, { 0.05, 0.05, 1.0 }, { 0.01, 0.01, 0.0 } };
    struct Vibrato
    {
        double rate, cents;
    };
    const Vibrato vibratos[] = { { 3.0, 100.0 }, { 5.5, 25.0 }, { 9.0, 100.0 }, { 9.0, 5.0 } };

    Worst worst;
    int fallbacks = 0;
    long evaluations = 0;
    for (const double fs : rates)
        for (const int note : notes)
            for (const auto& sound : sounds)
                for (const auto& vibrato : vibratos)
                    follow ({ fs, note, sound.decayFrom, sound.decayTo, sound.brightness, vibratoOffset (vibrato.rate, vibrato.cents), 7 },
                            worst, fallbacks, evaluations);

    RecordProperty ("worstCents", std::to_string (worst.cents));
    RecordProperty ("worstT60", std::to_string (worst.t60));
    RecordProperty ("worstPole", std::to_string (worst.pole));
    RecordProperty ("searchesFromScratch", std::to_string (fallbacks) + " of " + std::to_string (worst.designs));
    RecordProperty ("candidatesTried", std::to_string (evaluations));
    // Starting from the last design is the point: it may start over now and
    // then (onto the bound, or where the delay bound takes over), not often.
    EXPECT_LT (fallbacks, worst.designs / 100);
    EXPECT_LT (evaluations, 2L * worst.designs) << "candidate loops tried per design";
}

TEST (LoopTracking, FollowsBendsAndGlidesTickByTickWithThePitchAndDecayOfTheDesignFromScratch)
{
    // Every tick compared: a bend wheel thrown and smoothed as the voice
    // smooths it (10 ms), a glide's S-curve and its straight line over
    // octaves, and vibrato on a bend held at its top.
    const auto smoothedStep = [] (double cents, double at)
    {
        return [cents, at] (double t) { return t < at ? 0.0 : cents * (1.0 - std::exp (-(t - at) / 0.01)); };
    };
    const auto glide = [] (double cents, double seconds, bool linear)
    {
        return [cents, seconds, linear] (double t)
        {
            const double x = std::min (t / seconds, 1.0);
            return cents * (linear ? 1.0 - x : 1.0 - 3.0 * x * x + 2.0 * x * x * x);
        };
    };
    struct Motion
    {
        const char* name;
        std::function<double (double)> cents;
    };
    const Motion motions[] = {
        { "bend up 2 semitones", smoothedStep (200.0, 0.05) },
        { "bend down 12 semitones", smoothedStep (-1200.0, 0.02) },
        { "glide down from an octave above in 4 ms", glide (1200.0, 0.004, false) },
        { "glide up from two octaves below in 0.3 s", glide (-2400.0, 0.3, true) },
        { "glide down from a fifth above in 0.1 s", glide (700.0, 0.1, false) },
        { "vibrato on a held bend", [] (double t) { return 200.0 + 100.0 * std::sin (2.0 * M_PI * 9.0 * t); } },
    };
    const int notes[] = { 28, 60, 93 };
    const double rates[] = { 44100.0, 96000.0 };
    const double brightnesses[] = { 0.2, 0.8 };

    Worst worst;
    int fallbacks = 0;
    long evaluations = 0;
    for (const double fs : rates)
        for (const int note : notes)
            for (const double brightness : brightnesses)
                for (const auto& motion : motions)
                {
                    SCOPED_TRACE (motion.name);
                    follow ({ fs, note, 4.0, 4.0, brightness, motion.cents, 1 }, worst, fallbacks, evaluations);
                }

    RecordProperty ("worstCents", std::to_string (worst.cents));
    RecordProperty ("worstT60", std::to_string (worst.t60));
    RecordProperty ("worstPole", std::to_string (worst.pole));
    RecordProperty ("searchesFromScratch", std::to_string (fallbacks) + " of " + std::to_string (worst.designs));
    EXPECT_EQ (worst.compared, worst.designs);
}

} // namespace loop_tracking_test

/*
 * Plucks or excites a KarplusString and checks what it plays against what was asked: pitch across
 * notes and sample rates, decay of the fundamental and of a high partial, bounded output at
 * out-of-range settings, the hand-over between the allpass and interpolator readers under moving
 * pitch, and how long a redesign glides. Each test builds its own string and calls prepare before
 * setLoop, then process once per sample with the frequency it is playing. setLoop's last argument
 * is a ramp length in samples. Frequency and decay are read from whole rendered buffers by the
 * testsupport helpers.
 */
#include <gtest/gtest.h>

#include "engine/string/KarplusString.h"
#include "support/AudioMeasure.h"

#include <cmath>

namespace karplus_string_test
{

namespace
{
using namespace testsupport;

// Equal-tempered note to hertz with note 69 at 440 Hz; note 81 gives 440 · 2^(12/12) = 880 Hz.
double noteToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** Plucks a freshly designed string with a short noise burst and renders it. */
std::vector<float> pluck (double sampleRate, double frequency, double decay, double brightness, int samples)
{
    KarplusString string;
    string.prepare (sampleRate);
    string.setLoop (frequency, decay, brightness, 0);
    // The burst lasts about one period, never under 4 samples: at 48 kHz and 220 Hz that is (int)
    // 218.18 = 218 samples, while above a quarter of the rate the floor of 4 applies.
    const auto burst = noiseBurst (std::max (4, (int) (sampleRate / frequency)));
    std::vector<float> out ((size_t) samples);
    // The burst goes in at half amplitude and zeros follow, so the rest of the buffer is the free
    // ring of the loop; the frequency passed to process is held, so the delay never moves.
    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = string.process (i < (int) burst.size() ? 0.5 * burst[(size_t) i] : 0.0, frequency);
    return out;
}
} // namespace

TEST (KarplusString, RingsInTuneAcrossTheKeyboard)
{
    // MIDI 21 to 108 is the 88-key range, about 27.5 Hz to 4186 Hz.
    const int notes[] = { 21, 28, 36, 45, 52, 60, 69, 76, 84, 93, 100, 104, 108 };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    double worst = 0.0;
    for (const double fs : rates)
    {
        for (const int note : notes)
        {
            const double f = noteToHz (note);
            // Skips two periods so the burst and the period after it stay out of the measurement;
            // note 69 at 48 kHz gives (int) 109.09 · 2 = 218 samples.
            const int start = (int) (fs / f) * 2;
            // At least 16 periods and never under 1024 samples: note 21 at 44.1 kHz gives
            // lround(705600 / 27.5) = 25658, while note 108 falls to the 1024 floor.
            const int window = std::max (1024, (int) std::lround (16.0 * fs / f));
            // A 10 s decay at full brightness keeps the ring strong through the window; 0.3 s of
            // extra tail is rendered past it.
            const auto out = pluck (fs, f, 10.0, 1.0, start + window + (int) (0.3 * fs));
            const double error = cents (measureFrequency (out, fs, f, start), f);
            EXPECT_LT (std::abs (error), 0.1) << "note " << note << " at " << fs << " Hz";
            worst = std::max (worst, std::abs (error));
        }
    }
    // RecordProperty writes the worst error into googletest's XML output, showing the margin left
    // under the 0.1 cent bound.
    RecordProperty ("worstCents", std::to_string (worst));
}

TEST (KarplusString, FundamentalFallsSixtyDecibelsInTheDecayTime)
{
    const double decays[] = { 0.1, 0.5, 2.0, 10.0 };
    const double brightnesses[] = { 0.0, 0.5, 1.0 };
    const double fs = 48000.0;
    const double f = 220.0;

    for (const double decay : decays)
    {
        for (const double brightness : brightnesses)
        {
            // Fit over part of the decay only: the line in dB has one slope.
            const int start = (int) (0.01 * fs);
            // Fits 0.6 of the decay, capped at 0.5 s, plus eight periods; decay 0.1 s gives start
            // 480 and end 480 + 2880 + 1745 = 5105 samples.
            const int end = start + (int) (std::min (0.6 * decay, 0.5) * fs) + (int) (8 * fs / f);
            const auto out = pluck (fs, f, decay, brightness, end);
            const double measured = measureDecaySeconds (out, fs, f, start, end);
            // The tolerance is 3 % of the asked decay: 3 ms at 0.1 s, 0.3 s at 10 s.
            EXPECT_NEAR (measured, decay, 0.03 * decay) << "decay " << decay << " brightness " << brightness;
        }
    }
}

TEST (KarplusString, BrightnessSetsHowFastHighPartialsDie)
{
    // The 8th partial: darker strings lose it faster; at full brightness the
    // loop has no damping and it lasts as long as the fundamental.
    const double fs = 48000.0, f = 220.0, decay = 2.0;
    // A window from 20 ms to 320 ms, samples 960 to 15360 at 48 kHz.
    const int start = (int) (0.02 * fs), end = start + (int) (0.3 * fs);
    double previous = 0.0;
    for (const double brightness : { 0.0, 0.5, 1.0 })
    {
        const auto out = pluck (fs, f, decay, brightness, end + 2048);
        // The decay of the partial at 8 · 220 = 1760 Hz, measured over the same window for each
        // brightness.
        const double partial = measureDecaySeconds (out, fs, 8 * f, start, end);
        // previous starts at 0, so the first case only needs a positive time and each brighter one
        // must outlast the one before.
        EXPECT_GT (partial, previous) << "brightness " << brightness;
        previous = partial;
        if (brightness == 0.0)
        {
            EXPECT_LT (partial, 0.25 * decay);
        }
        if (brightness == 1.0)
        {
            EXPECT_NEAR (partial, decay, 0.05 * decay);
        }
    }
}

TEST (KarplusString, ExtremeSettingsStayStableAndDecay)
{
    struct Case
    {
        double frequency, decay, brightness;
    };
    const double fs = 44100.0;
    const Case cases[] = {
        { 2.0, 2.0, 0.5 },          // below 8 Hz
        { fs / 2.75, 2.0, 0.0 },    // at the highest loop frequency, darkest
        { fs / 2.0, 1.0, 1.0 },     // above it
        { 440.0, 0.0001, 0.5 },     // decay below 5 ms
        { 440.0, 5000.0, 1.0 },     // decay above 600 s
        { 440.0, 1.0, -1.0 },       // brightness out of range
        { 440.0, 1.0, 2.0 },
        { 13000.0, 600.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        KarplusString string;
        string.prepare (fs);
        string.setLoop (c.frequency, c.decay, c.brightness, 0);
        // Whatever the inputs, the design must land inside the class's own limits on loop gain,
        // total delay and damping pole.
        EXPECT_LE (string.getLoopGain(), KarplusString::highestLoopGain);
        EXPECT_GE (string.getDesignedTotalDelay(), KarplusString::shortestDelay);
        EXPECT_GE (string.getDampingPole(), 0.0);
        EXPECT_LE (string.getDampingPole(), 0.9995);

        // A 64-sample burst at full amplitude, twice the level pluck uses.
        const auto burst = noiseBurst (64);
        float early = 0.0f, late = 0.0f;
        bool finite = true;
        // One second: early is the peak of the first quarter (11025 samples), late the peak from
        // sample 38588 on, the last eighth.
        const int length = (int) fs;
        for (int i = 0; i < length; ++i)
        {
            const float o = string.process (i < 64 ? burst[(size_t) i] : 0.0, c.frequency);
            // Sticky, so a single NaN or infinity anywhere fails the case.
            finite = finite && std::isfinite (o);
            if (i < length / 4)
                early = std::max (early, std::abs (o));
            if (i >= length - length / 8)
                late = std::max (late, std::abs (o));
        }
        EXPECT_TRUE (finite) << c.frequency << " Hz, " << c.decay << " s";
        EXPECT_LT (early, 4.0f) << c.frequency << " Hz, " << c.decay << " s";
        // Asks only that the tail not exceed the early peak, a test that still holds for the
        // longest decays, which fall little in one second.
        EXPECT_LE (late, early) << c.frequency << " Hz, " << c.decay << " s";
    }
}

TEST (KarplusString, MovingPitchIsReadByTheInterpolatorAndReturnsToTheAllpass)
{
    const double fs = 48000.0, f = 330.0;
    KarplusString string;
    string.prepare (fs);
    string.setLoop (f, 4.0, 1.0, 0);
    const auto burst = noiseBurst (145);

    // The first sample after a reset is read by the allpass alone.
    string.process (burst[0], f);
    // After prepare and one sample the crossfade is at 0, fully on the allpass.
    EXPECT_EQ (string.getCrossfade(), 0.0f);

    // A vibrato of +-20 cents at 5 Hz: within 5 ms the interpolator takes over.
    const int vibratoSamples = (int) (0.4 * fs);
    std::vector<float> out;
    for (int i = 1; i < vibratoSamples; ++i)
    {
        // A ±20 cent swing is a factor of up to 2^(20/1200) ≈ 1.0116 on the pitch.
        const double g = f * std::pow (2.0, 20.0 / 1200.0 * std::sin (2 * M_PI * 5.0 * i / fs));
        // The loop is redesigned every 16 samples with a 16-sample ramp, while process still gets
        // the exact moving pitch on each sample.
        if (i % 16 == 0)
            string.setLoop (g, 4.0, 1.0, 16);
        out.push_back (string.process (i < 145 ? burst[(size_t) i] : 0.0, g));
        // At i = 288, 6 ms at 48 kHz, the 5 ms hand-over must be complete.
        if (i == (int) (0.006 * fs))
        {
            EXPECT_EQ (string.getCrossfade(), 1.0f);
        }
    }

    // Steady again: 5 ms hold plus the 64-sample settling, then a 5 ms fade.
    string.setLoop (f, 4.0, 1.0, 16);
    // 240 + 64 = 304 samples cover the hold and the settling, so the fade back has started but not
    // finished and the crossfade is still above 0.
    for (int i = 0; i < (int) (0.005 * fs) + 64; ++i)
        string.process (0.0, f);
    EXPECT_GT (string.getCrossfade(), 0.0f);
    // Another 240 + 64 + 16 = 320 samples take the total past the fade even with the 16-sample
    // ramp, so the allpass reads alone again.
    for (int i = 0; i < (int) (0.005 * fs) + 64 + 16; ++i)
        string.process (0.0, f);
    EXPECT_EQ (string.getCrossfade(), 0.0f);
}

TEST (KarplusString, VibratoCentresOnThePlayedPitch)
{
    // Over whole vibrato cycles the phase gained equals the centre pitch's,
    // so the interpolator's reading of a moving delay is in tune too.
    for (const double f : { 110.0, 440.0, 1760.0 })
    {
        const double fs = 48000.0, rate = 6.0;
        KarplusString string;
        string.prepare (fs);
        string.setLoop (f, 8.0, 1.0, 0);
        const auto burst = noiseBurst ((int) (fs / f));
        // One vibrato cycle is 8000 samples; the buffer holds five.
        const int cycle = (int) (fs / rate);
        std::vector<float> out ((size_t) (cycle * 5));
        for (int i = 0; i < (int) out.size(); ++i)
        {
            const double g = f * std::pow (2.0, 15.0 / 1200.0 * std::sin (2 * M_PI * rate * i / fs));
            if (i % 16 == 0)
                string.setLoop (g, 8.0, 1.0, i == 0 ? 0 : 16);
            out[(size_t) i] = string.process (i < (int) burst.size() ? burst[(size_t) i] : 0.0, g);
        }
        // Windows one cycle long, four cycles apart: the vibrato averages out.
        const auto a = demodulate (out, fs, f, cycle / 2, cycle);
        // a starts half a cycle in, at 4000, and b three cycles after it, at 28000, both windows
        // one cycle long.
        const auto b = demodulate (out, fs, f, cycle / 2 + 3 * cycle, cycle);
        // std::remainder wraps the phase gain into [-π, π], so only a drift under 1 Hz (fs / (2 ·
        // 3 · cycle) = 48000 / 48000) is read without ambiguity.
        const double turn = std::remainder (std::arg (b) - std::arg (a), 2 * M_PI);
        // Phase over 3 · cycle samples turned into hertz: a turn of 0.1 rad adds 0.1 / (2π) ·
        // 48000 / 24000 ≈ 0.032 Hz to f.
        const double measured = f + turn / (2 * M_PI) * fs / (3 * cycle);
        EXPECT_LT (std::abs (cents (measured, f)), 0.5) << f << " Hz";
    }
}

TEST (KarplusString, ADesignChangeGlidesOverTheAskedRamp)
{
    struct Case
    {
        int rampSamples;
        int samplesToArrive;
    };
    // Each ramp must arrive in exactly that many process calls, and a ramp of 0 leaves nothing to
    // glide.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 16, 16 }, { 40, 40 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rampSamples);
        KarplusString string;
        string.prepare (48000.0);
        // Although 16 samples are asked, the first design after prepare takes effect at once.
        string.setLoop (220.0, 4.0, 0.5, 16);
        EXPECT_EQ (string.getRampSamplesLeft(), 0) << "the first design after a reset is immediate";
        // Twenty samples of 0.3 leave energy in the loop before the redesign.
        for (int i = 0; i < 100; ++i)
            string.process (i < 20 ? 0.3 : 0.0, 220.0);

        // A large jump, decay from 4 s to 0.2 s and brightness from 0.5 to 0.9, glides over the
        // asked ramp.
        string.setLoop (220.0, 0.2, 0.9, c.rampSamples);
        for (int i = 0; i < c.samplesToArrive; ++i)
        {
            // The count drops by one per process call; a 16-sample ramp reads 16, 15, …, 1, then
            // 0.
            EXPECT_EQ (string.getRampSamplesLeft(), c.samplesToArrive - i);
            string.process (0.0, 220.0);
        }
        EXPECT_EQ (string.getRampSamplesLeft(), 0);
    }
}

} // namespace karplus_string_test

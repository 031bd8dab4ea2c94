#include <gtest/gtest.h>

#include "engine/voice/VoiceRig.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <complex>

namespace string_voice_test
{

using testsupport::VoiceRig;
using namespace testsupport;

namespace
{
double noteToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

double rms (const std::vector<float>& x, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / std::max (1, end - start));
}
} // namespace

TEST (StringVoice, PlaysTheNoteInTuneWithBendAndDetune)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int note;
        float globalBend;   // -1..1, two semitones by default
        float spread;       // unison copy position, 12 cents detune by default
        double expectedNote;
    };
    const Case cases[] = {
        { "A0 at 44.1 kHz", 44100.0, 21, 0.0f, 0.0f, 21.0 },
        { "A4 at 48 kHz", 48000.0, 69, 0.0f, 0.0f, 69.0 },
        { "C8 at 96 kHz", 96000.0, 108, 0.0f, 0.0f, 108.0 },
        { "bend up fully", 48000.0, 60, 1.0f, 0.0f, 62.0 },
        { "bend half down", 48000.0, 60, -0.5f, 0.0f, 59.0 },
        { "lowest unison copy", 48000.0, 57, 0.0f, -1.0f, 56.88 },
        { "highest unison copy", 44100.0, 57, 0.0f, 1.0f, 57.12 },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig (c.sampleRate);
        rig.set ("brightness", 1.0f);
        rig.set ("decay", 10.0f);
        rig.controllers.globalBend = c.globalBend;
        qv::VoiceStart s;
        s.note = c.note;
        s.spread = c.spread;
        rig.readSettings();
        rig.voice().start (s);

        const double f = noteToHz (c.expectedNote);
        const int start = (int) (0.05 * c.sampleRate);
        const int window = std::max (1024, (int) std::lround (16.0 * c.sampleRate / f));
        const auto out = rig.renderLeft (start + window + (int) (0.25 * c.sampleRate));
        EXPECT_LT (std::abs (cents (measureFrequency (out, c.sampleRate, f, start), f)), 0.1) << c.name;
    }
}

TEST (StringVoice, ReleaseRingsForTheShorterOfDecayAndRelease)
{
    struct Case
    {
        float decay, release;
    };
    const Case cases[] = { { 2.0f, 0.5f }, { 0.5f, 2.0f }, { 1.0f, 1.0f }, { 4.0f, 0.2f } };
    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        VoiceRig rig (fs);
        rig.set ("decay", c.decay);
        rig.set ("release", c.release);
        rig.set ("brightness", 0.5f);
        rig.start (57);
        auto out = rig.renderLeft ((int) (0.05 * fs));
        rig.voice().release();

        // The design glides to the release time over a few milliseconds.
        const double expected = std::min (c.decay, c.release);
        const int after = (int) (0.05 * fs) + (int) (0.03 * fs);
        const auto tail = rig.renderLeft ((int) ((std::min (0.6 * expected, 0.5) + 0.1) * fs));
        out.insert (out.end(), tail.begin(), tail.end());
        const double measured = measureDecaySeconds (out, fs, noteToHz (57), after, (int) out.size());
        EXPECT_NEAR (measured, expected, 0.03 * expected) << "decay " << c.decay << " release " << c.release;
    }
}

TEST (StringVoice, SameSeedAndNotesRenderIdentically)
{
    const auto play = [] (std::uint32_t seed)
    {
        VoiceRig rig (48000.0, 64, 3, seed);
        rig.start (48, 0.8f, 0);
        auto a = rig.renderLeft (1000);
        rig.start (55, 0.6f, 1);
        rig.start (64, 1.0f, 2);
        const auto b = rig.renderLeft (3000);
        rig.voice (1).release();
        const auto c = rig.renderLeft (2000);
        a.insert (a.end(), b.begin(), b.end());
        a.insert (a.end(), c.begin(), c.end());
        return a;
    };
    const auto first = play (77), second = play (77), other = play (78);
    EXPECT_EQ (first, second);
    EXPECT_NE (first, other) << "the seed reaches the bursts";
}

TEST (StringVoice, RendersWithoutAllocatingAfterPreparation)
{
    VoiceRig rig (48000.0, 128, 4);
    rig.set ("vibOn", 1.0f);
    std::vector<StringVoice*> list;
    for (auto& v : rig.voices)
        list.push_back (v.get());

    testsupport::AllocationCounter counter;
    rig.start (40, 1.0f, 0);
    rig.start (52, 0.5f, 1);
    rig.start (64, 0.7f, 2);
    rig.start (76, 0.9f, 3);
    for (int block = 0; block < 20; ++block)
    {
        if (block == 5)
            rig.voice (1).release();
        if (block == 8)
            rig.voice (2).steal();
        if (block == 10)
            rig.start (47, 0.4f, 0, true);
        rig.bus.clear();
        list.clear();
        for (auto& v : rig.voices)
            if (v->isActive())
                list.push_back (v.get());
        rig.readSettings();
        StringVoice::renderVoices (list, rig.bus, 0, 128);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (StringVoice, StolenVoiceFadesLinearlyOverFourMillisecondsAndFreesItself)
{
    // Two identical voices; one is stolen mid-block. Its output must be the
    // other's times a straight ramp to 0 (no step), then nothing.
    const double fs = 48000.0;
    VoiceRig twinA (fs, 64, 1, 9), twinB (fs, 64, 1, 9);
    twinA.start (60);
    twinB.start (60);
    twinA.renderLeft (4800);
    twinB.renderLeft (4800);

    twinB.voice().steal();
    const auto kept = twinA.renderLeft (512);
    const auto faded = twinB.renderLeft (512);
    const int length = (int) std::lround (fs / 250.0);
    for (int j = 0; j < 512; ++j)
    {
        const float ramp = j < length ? (float) (length - 1 - j) / (float) length : 0.0f;
        EXPECT_NEAR (faded[(size_t) j], kept[(size_t) j] * ramp, 1e-6f) << "sample " << j;
    }
    EXPECT_FALSE (twinB.voice().isActive());
    EXPECT_FALSE (twinB.voice().isStolen());
}

TEST (StringVoice, KeptStringRingsOnAndFreshStringStartsSilentWithoutExcitation)
{
    for (const bool keep : { true, false })
    {
        VoiceRig rig;
        rig.start (57);
        const auto before = rig.renderLeft (4800);
        rig.set ("exciterLevel", 0.0f);
        rig.start (57, 1.0f, 0, keep);
        const auto after = rig.renderLeft (960);
        const double ratio = rms (after, 0, 960) / rms (before, 3840, 4800);
        if (keep)
            EXPECT_GT (ratio, 0.5) << "the string keeps ringing";
        else
            EXPECT_EQ (rms (after, 0, 960), 0.0) << "a fresh string is cleared";
    }
}

TEST (StringVoice, GlideArrivesInTune)
{
    const double fs = 48000.0;
    VoiceRig rig (fs);
    rig.set ("brightness", 1.0f);
    rig.set ("decay", 10.0f);
    rig.start (60);
    rig.renderLeft (2400);

    qv::VoiceStart s;
    s.note = 67;
    s.keepString = true;
    s.glide = 0.1f;
    rig.readSettings();
    rig.voice().start (s);
    const auto out = rig.renderLeft ((int) (0.6 * fs));
    const double f = noteToHz (67);
    EXPECT_LT (std::abs (cents (measureFrequency (out, fs, f, (int) (0.15 * fs)), f)), 0.1);
}

TEST (StringVoice, MonoAndLegatoGlidesLastAtLeastFourMilliseconds)
{
    // Even with glide time 0 the pitch moves over at least 4 ms, so a
    // kept string never jumps; a long fall downwards takes longer still,
    // because the line has to stretch by two old periods.
    struct Case
    {
        const char* name;
        int from, to;
        bool legato;
        float glideSeconds;
        double shortestMs, longestMs;
    };
    const Case cases[] = {
        { "glide 0, up an octave", 60, 72, false, 0.0f, 4.0, 4.05 },
        { "glide 0, down an octave", 72, 60, false, 0.0f, 4.0, 4.05 },
        { "glide 0, legato third", 60, 64, true, 0.0f, 4.0, 4.05 },
        { "glide 0, down three octaves", 84, 48, false, 0.0f, 13.0, 13.8 },
        { "20 ms glide", 60, 67, false, 0.02f, 19.95, 20.05 },
    };

    const double fs = 48000.0;
    constexpr int samples = 2048;
    for (const auto& c : cases)
    {
        VoiceRig rig (fs, samples);
        rig.start (c.from);
        rig.renderLeft (samples);

        qv::VoiceStart s;
        s.note = c.to;
        s.keepString = true;
        s.legato = c.legato;
        s.glide = c.glideSeconds;
        rig.readSettings();
        rig.voice().start (s);
        rig.renderLeft (samples);

        // The voice's pitch (as a note number) at every sample of the render.
        std::vector<double> pitch ((size_t) samples);
        for (int j = 0; j < samples; ++j)
            pitch[(size_t) j] = 69.0 + 12.0 * std::log2 (fs / rig.voice().periodAt (j) / 440.0);

        const double interval = c.to - c.from;
        EXPECT_LT (std::abs (pitch[0] - c.from), 0.05 * std::abs (interval)) << c.name << ": no jump at the start";
        EXPECT_NEAR (pitch.back(), c.to, 1.0e-4) << c.name;
        for (int j = 1; j < samples; ++j)
            ASSERT_GE ((pitch[(size_t) j] - pitch[(size_t) j - 1]) * interval, 0.0) << c.name << ": overshoot at " << j;

        // Arrived: the first sample from which the pitch holds still.
        int arrival = samples - 1;
        while (arrival > 0 && pitch[(size_t) arrival - 1] == pitch.back())
            --arrival;
        const double ms = (arrival + 1) * 1000.0 / fs;
        EXPECT_GE (ms, c.shortestMs) << c.name;
        EXPECT_LE (ms, c.longestMs) << c.name;
    }
}

TEST (StringVoice, PanLawAndHarmonicGains)
{
    struct Case
    {
        const char* name;
        float pan, odd, even;
        double left, right;        // rms relative to the centred, untouched voice
    };
    const double c = 1.0;
    const Case cases[] = {
        { "centre", 0.0f, 1.0f, 1.0f, c, c },
        { "hard left", -1.0f, 1.0f, 1.0f, std::sqrt (2.0), 0.0 },
        { "hard right", 1.0f, 1.0f, 1.0f, 0.0, std::sqrt (2.0) },
        { "both harmonic gains 0 silence the voice", 0.0f, 0.0f, 0.0f, 0.0, 0.0 },
    };
    const int n = 4800;
    double reference = 0.0;
    for (const auto& k : cases)
    {
        VoiceRig rig;
        rig.set ("pan", k.pan);
        rig.setHarmonicGains (k.odd, k.even);
        rig.start (57);
        const auto [l, r] = rig.render (n);
        if (reference == 0.0)
            reference = rms (l, 0, n);
        EXPECT_NEAR (rms (l, 0, n) / reference, k.left, 1e-3) << k.name;
        EXPECT_NEAR (rms (r, 0, n) / reference, k.right, 1e-3) << k.name;
    }
}

TEST (StringVoice, OddGainAloneKeepsOnlyOddHarmonics)
{
    const double fs = 48000.0, f = noteToHz (45);
    const auto secondToFirst = [&] (float odd, float even)
    {
        VoiceRig rig (fs);
        rig.set ("brightness", 1.0f);
        rig.setHarmonicGains (odd, even);
        rig.start (45);
        const auto out = rig.renderLeft ((int) (0.3 * fs));
        const int start = (int) (0.1 * fs), window = 4096;
        return std::abs (demodulate (out, fs, 2 * f, start, window)) / std::abs (demodulate (out, fs, f, start, window));
    };
    EXPECT_LT (secondToFirst (1.0f, 0.0f), 0.03 * secondToFirst (1.0f, 1.0f));
}

TEST (StringVoice, ReleasedVoiceEndsWhenSilent)
{
    VoiceRig rig;
    rig.set ("decay", 0.2f);
    rig.start (69);
    rig.renderLeft (480);
    EXPECT_TRUE (rig.voice().isActive());
    rig.voice().release();
    rig.renderLeft (48000);
    EXPECT_FALSE (rig.voice().isActive());
}

TEST (StringVoice, NegativeUnisonSpreadSeedsTheFilterDriftLikeSpreadZero)
{
    // With detune and width at 0 the spread reaches only the filters' drift
    // randoms: a negative spread must seed them as spread 0 does.
    using F = qv::filters::Parameters;
    const auto play = [] (float spread)
    {
        VoiceRig rig;
        rig.set ("unisonDetune", 0.0f);
        rig.set ("unisonWidth", 0.0f);
        rig.useFilters();
        rig.setFilter (F::f1type, 1.0f);
        rig.setFilter (F::f1cutoff, 2000.0f);
        rig.setFilter (F::f1res, 0.5f);
        rig.setFilter (F::charDrift, 1.0f);
        qv::VoiceStart s;
        s.note = 57;
        s.spread = spread;
        rig.readSettings();
        rig.voice().start (s);
        return rig.renderLeft (2048);
    };
    const auto centre = play (0.0f);
    EXPECT_EQ (play (-0.7f), centre);
    EXPECT_EQ (play (-1.0f), centre);
    EXPECT_NE (play (0.7f), centre) << "a positive spread drifts differently";
}

TEST (StringVoice, PitchUnderVibratoFollowsTheExactCurveSampleBySample)
{
    // The voice works its moving pitch out cheaply between control ticks;
    // every sample it plays must still be where the exponential of the
    // vibrato's sine puts it, well inside a hundredth of a cent.
    // Blocks of 37 samples end the track between its exact points; the mod
    // wheel scales the depth.
    struct Case
    {
        int note;
        float rate, depthCents, fadeSeconds;
        double sampleRate;
        int block = 64;
        float wheel = -1.0f; // below 0: the wheel does not scale the depth
    };
    const Case cases[] = { { 60, 9.0f, 100.0f, 0.25f, 48000.0 },
                           { 33, 3.0f, 25.0f, 0.0f, 44100.0 },
                           { 96, 5.5f, 100.0f, 1.0f, 96000.0 },
                           { 72, 8.0f, 80.0f, 0.1f, 48000.0, 37, 0.6f } };
    for (const auto& c : cases)
    {
        const double fs = c.sampleRate;
        VoiceRig rig (fs, c.block);
        rig.tracking = true;
        rig.set ("decay", 20.0f);
        rig.set ("vibOn", 1.0f);
        rig.set ("vibRate", c.rate);
        rig.set ("vibDepth", c.depthCents);
        rig.set ("vibFade", c.fadeSeconds);
        rig.set ("vibWheel", c.wheel >= 0.0f ? 1.0f : 0.0f);
        rig.controllers.modWheel = std::max (c.wheel, 0.0f);
        rig.start (c.note);

        double worst = 0.0;
        const int blocks = (int) (1.2 * fs / rig.blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            rig.render (rig.blockSize);
            for (int j = 0; j < rig.blockSize; ++j)
            {
                const double t = (double) (b * rig.blockSize + j) / fs;
                const double fade = c.fadeSeconds > 0.0f ? std::min (t / c.fadeSeconds, 1.0) : 1.0;
                const double depth = c.wheel >= 0.0f ? (double) c.wheel : 1.0;
                const double semitones = fade * c.depthCents / 100.0 * depth * std::sin (2.0 * M_PI * c.rate * t);
                const double expected = noteToHz (c.note + semitones);
                worst = std::max (worst, std::abs (cents (rig.voice().frequencyAt (j), expected)));
            }
        }
        RecordProperty ("worstCentsNote" + std::to_string (c.note), std::to_string (worst));
        // The stored frequency is a float: 1e-4 cent is its own rounding.
        EXPECT_LT (worst, 0.001) << "note " << c.note << " at " << fs << " Hz";
    }
}

TEST (StringVoice, LoopKeepsUpWithTheVibratoInsteadOfTrailingIt)
{
    // The loop's filters delay the string by an amount that depends on the
    // pitch; as the vibrato moves it, the delay the loop runs with must stay
    // where the exact design at the pitch of that very sample puts it. A
    // design that trails the pitch by a control tick is a fifth of a cent
    // off at a dark, short low string under the widest vibrato.
    struct Case
    {
        int note;
        float brightness, decaySeconds;
    };
    const Case cases[] = { { 24, 0.2f, 2.0f }, { 48, 0.2f, 2.0f }, { 72, 0.2f, 20.0f }, { 96, 0.5f, 2.0f }, { 36, 0.9f, 20.0f } };
    for (const auto& c : cases)
    {
        const double fs = 48000.0;
        VoiceRig rig (fs, 1); // one sample per call: the loop is seen at every sample
        rig.tracking = true;
        rig.set ("decay", c.decaySeconds);
        rig.set ("brightness", c.brightness);
        rig.set ("vibOn", 1.0f);
        rig.set ("vibRate", 9.0f);
        rig.set ("vibDepth", 100.0f);
        rig.set ("vibFade", 0.0f);
        rig.start (c.note);

        double worst = 0.0;
        for (int s = 0; s < 24000; ++s)
        {
            rig.render (1);
            if (s < 2000 || s % 7 != 0)
                continue;
            const auto& string = rig.voice().getString();
            const double f = rig.voice().frequencyAt (0);
            const auto exact = loopdesign::fromScratch (fs, f, string.getDesignedDecay(), string.getDesignedBrightness());
            worst = std::max (worst, std::abs (string.getPhaseDelay() - exact.phaseDelay) * 1200.0 / M_LN2 * f / fs);
        }
        RecordProperty ("worstCentsNote" + std::to_string (c.note), std::to_string (worst));
        // Where the line's whole delay steps, the exact design's own delay
        // steps too, and the loop ramps across: about a hundredth of a cent
        // at the darkest, shortest, lowest string.
        EXPECT_LT (worst, 0.02) << "note " << c.note;
    }
}

TEST (StringVoice, LoopKeepsUpWithGlidesAndBendsInsteadOfTrailingThem)
{
    // As under vibrato, the delay the loop runs with must stay where the
    // exact design at each sample's own pitch puts it while a glide or a bend
    // moves the pitch. A design for the pitch at the start of each control
    // tick trails the fastest glide by up to 14 cents and a thrown wheel by
    // up to 8 at a dark, short, low string; one aimed a tick ahead but ramped
    // straight across the tick still strays about a cent where the glide
    // bends. Each throw is played on strings from the darkest and shortest
    // to bright, low to middle, every sample seen (one sample per call).
    struct Throw
    {
        const char* name;
        int from, to;           // a glide between two notes (equal: none)
        float glideSeconds;     // 0: the fastest, over 4 ms (longer for a fall)
        float bendFrom, bendTo; // the wheel thrown between two positions at 24 semitones' range
    };
    const Throw throws[] = {
        { "fastest glide up an octave", 24, 36, 0.0f, 0.0f, 0.0f },
        { "fastest glide down an octave", 36, 24, 0.0f, 0.0f, 0.0f },
        { "20 ms glide up a fifth", 28, 35, 0.02f, 0.0f, 0.0f },
        { "wheel thrown fully up", 24, 24, 0.0f, 0.0f, 1.0f },
        { "wheel thrown from the top to the middle", 26, 26, 0.0f, 1.0f, 0.0f },
    };
    struct String
    {
        int offset; // added to the throw's notes
        float brightness, decaySeconds;
    };
    // The darkest, shortest strings are the hardest: there the damping's
    // phase delay is a third of the period and its pole moves by a percent
    // of its distance from 1 per sample through the fastest glides, so that
    // delay is far from straight between two designs, and a smooth glide's
    // last samples bend hardest.
    const String strings[] = { { 0, 0.0f, 0.05f }, { 0, 0.0f, 0.5f }, { 0, 0.2f, 2.0f }, { 24, 0.2f, 2.0f }, { 12, 0.9f, 20.0f } };

    const double fs = 48000.0;
    const double centsPerSample = 1200.0 / M_LN2 / fs; // times f: cents per sample of loop delay
    for (const auto& t : throws)
        for (const auto& str : strings)
        {
            VoiceRig rig (fs, 1);
            rig.tracking = true;
            rig.set ("decay", str.decaySeconds);
            rig.set ("brightness", str.brightness);
            rig.set ("bendRange", 7.0f); // 24 semitones
            rig.controllers.globalBend = t.bendFrom;
            rig.start (t.from + str.offset);
            rig.render (2000);

            if (t.to != t.from)
            {
                qv::VoiceStart s;
                s.note = t.to + str.offset;
                s.keepString = true;
                s.glide = t.glideSeconds;
                rig.readSettings();
                rig.voice().start (s);
            }
            rig.controllers.globalBend = t.bendTo;

            double worst = 0.0, worstOwn = 0.0;
            for (int n = 0; n < 4000; ++n)
            {
                rig.render (1);
                const auto& string = rig.voice().getString();
                const double f = rig.voice().frequencyAt (0);
                const auto exact = loopdesign::fromScratch (fs, f, string.getDesignedDecay(), string.getDesignedBrightness());
                worst = std::max (worst, std::abs (string.getPhaseDelay() - exact.phaseDelay) * centsPerSample * f);

                // The loop's own tuning: what its damping and DC filters,
                // as they run at this sample, delay the fundamental by at
                // the damped point, against what the line is shortened by.
                const double w0 = 2.0 * M_PI * f / fs;
                const double rho = std::exp (-6.907755278982137 / (std::clamp (string.getDesignedDecay(), 0.005, 600.0) * fs));
                const std::complex<double> zi = std::polar (1.0 / rho, -w0);
                const double p = string.getRunningPole(), a = string.getRunningDcCoefficient();
                const auto filters = (1.0 - p) / (1.0 - p * zi) * ((1.0 + a) / 2.0) * (1.0 - zi) / (1.0 - a * zi);
                worstOwn = std::max (worstOwn, std::abs (-std::arg (filters) / w0 - string.getPhaseDelay()) * centsPerSample * f);
            }
            const auto where = std::string (t.name) + " " + std::to_string (t.from + str.offset) + ", brightness "
                             + std::to_string (str.brightness) + ", decay " + std::to_string (str.decaySeconds);
            RecordProperty (where, std::to_string (worst));
            RecordProperty (where + " (own)", std::to_string (worstOwn));
            // The tracked design keeps within a ten-millionth of the pole the
            // design from scratch chooses, so its phase delay agrees with
            // that design's within a few thousandths of a cent even where it
            // moves most with the pole; the DC blocker ramps with the phase
            // delay that allows for it.
            EXPECT_LT (worst, 0.01) << where;
            EXPECT_LT (worstOwn, 0.01) << where;
        }
}

TEST (StringVoice, StoresFrequenciesAtTheSubBlockSamples)
{
    VoiceRig rig;
    rig.tracking = true;
    qv::VoiceStart s;
    s.note = 69;
    s.sampleOffset = 32;
    rig.readSettings();
    rig.voice().start (s);
    StringVoice::renderVoices ({ &rig.voice() }, rig.bus, 32, 32);
    EXPECT_EQ (rig.voice().frequencyAt (31), 0.0f);
    for (int i = 32; i < 64; ++i)
        EXPECT_NEAR (rig.voice().frequencyAt (i), 440.0f, 1e-3f) << i;
}

} // namespace string_voice_test

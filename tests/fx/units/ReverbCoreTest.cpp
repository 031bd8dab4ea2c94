/*
 * Exercises the reverb Core and two of its parts, the LineNetwork and the Resonators bank, on
 * measured output: per-band decay times, line lengths and gains that follow the size through a
 * glide, freeze, note-tuned resonators, the switch-off fade and playback without allocation.
 * ReverbRig prepares one Core, and its wet method runs process block by block over a stereo copy,
 * then subtracts the input from the left side. The core keeps its state between wet calls, so
 * tests that change a setting part-way call wet again on the same rig and splice the results,
 * while tests that compare two renders build a fresh rig for each.
 */
#include <gtest/gtest.h>

#include "fx/units/ReverbCore.h"
#include "fx/EffectMeasure.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <cmath>

namespace reverb_core_test
{

namespace
{
using namespace testsupport::fx;
using qv::fx::reverb::Core;
using qv::fx::reverb::HeldNotes;
using qv::fx::reverb::Settings;

/** Runs a prepared core over a stereo copy of input (same on both sides) in
    blocks, and returns the left output minus the input: the wet signal. */
struct ReverbRig
{
    double fs;
    // Lives as long as the rig, so each wet call continues the tail the previous call left.
    Core core;

    explicit ReverbRig (double sampleRate) : fs (sampleRate) { core.prepare (fs, 64); }

    // The last block is cut to what remains: 100 samples run as 64 then 36. The right channel is
    // processed alongside but not returned.
    std::vector<float> wet (const std::vector<float>& input, const Settings& s, const HeldNotes& notes = {},
                            int block = 64)
    {
        std::vector<float> left = input, right = input;
        for (int i = 0; i < (int) input.size(); i += block)
            core.process (left.data() + i, right.data() + i, std::min (block, (int) input.size() - i), s, notes);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] -= input[i];
        return left;
    }
};

// Full mix and no predelay, so the measured tail starts at the first sample.
Settings wetOnly()
{
    Settings s;
    s.mix = 1.0f;
    s.predelay = 0.0;
    return s;
}
} // namespace

TEST (Reverb, EachBandDecaysInItsOwnTime)
{
    // Measured away from the crossovers, where the bands are pure: low
    // 30-80 Hz, mid 1.1-1.7 kHz, high 12-18 kHz. (Near the crossovers each
    // band takes some of its neighbour's decay: the split is complementary,
    // not brick-wall.)
    struct Case { double low, mid, high; };
    // The low band decays fastest in the first case and slowest in the second, so a single tilt
    // across the bands cannot pass both.
    const Case cases[] = { { 0.5, 2.0, 1.0 }, { 2.0, 1.5, 1.0 } };
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            auto s = wetOnly();
            s.decayLow = c.low;
            s.decayMid = c.mid;
            s.decayHigh = c.high;
            s.toneDecay = c.high;
            // Three seconds with a unit impulse at the start, longer than the longest decay asked
            // for (two seconds).
            std::vector<float> impulse ((size_t) (fs * 3.0));
            impulse[0] = 1.0f;
            // A fresh rig for each case, so no tail from an earlier case is measured.
            const auto tail = ReverbRig (fs).wet (impulse, s);
            // Each band's measured decay must be within 5 % of its setting, as a ratio, at every
            // sample rate.
            EXPECT_NEAR (bandDecaySeconds (tail, fs, 30, 80) / c.low, 1.0, 0.05) << fs << " Hz, low " << c.low;
            EXPECT_NEAR (bandDecaySeconds (tail, fs, 1100, 1700) / c.mid, 1.0, 0.05) << fs << " Hz, mid " << c.mid;
            EXPECT_NEAR (bandDecaySeconds (tail, fs, 12000, 18000) / c.high, 1.0, 0.05) << fs << " Hz, high " << c.high;
        }
    }
}

TEST (Reverb, LineLengthsFollowTheSize)
{
    ReverbRig rig (48000.0);
    auto s = wetOnly();
    s.sizeScale = 0.25;
    rig.wet (std::vector<float> (64), s);
    EXPECT_EQ (rig.core.lineNetwork().currentLength (0), 356.0);
    EXPECT_EQ (rig.core.lineNetwork().currentLength (15), std::round (0.25 * 101.9 * 48.0));

    s.sizeScale = 1.5;
    rig.wet (std::vector<float> (64), s);
    // A later size only moves the target at once: 1.5 × 29.7 × 48 = 2138.4, so 2138.
    EXPECT_EQ (rig.core.lineNetwork().targetLength (0), std::round (1.5 * 29.7 * 48.0));
    EXPECT_LT (rig.core.lineNetwork().currentLength (0), 500.0) << "the length glides rather than jumps";
    // A further second of processing lets the glide end exactly on the target.
    rig.wet (std::vector<float> (48000), s);
    EXPECT_EQ (rig.core.lineNetwork().currentLength (0), rig.core.lineNetwork().targetLength (0));
}

TEST (Reverb, DecayGainsFollowTheLengthsWhileTheyGlide)
{
    qv::fx::reverb::LineNetwork lines;
    const double fs = 48000.0;
    lines.prepare (fs);
    const double decays[] { 0.4, 1.7, 0.9 };
    lines.setSize (0.25);
    lines.setDecays (decays[0], decays[1], decays[2], false);
    // Setting a second size after the decays starts a glide from the 0.25 lengths toward the 1.5
    // ones, which the loop below walks through.
    lines.setSize (1.5);
    std::array<float, 16> y {};
    const auto expectExact = [&] (const char* when)
    {
        for (int k = 0; k < 16; k += 5)
            for (int band = 0; band < 3; ++band)
            {
                // The gain that makes a line of L samples fall 60 dB (a factor of 10^-3) in the
                // band's decay time: with L = 356 at 48 kHz and 0.4 s it is 10^(-3 × 356 / 19200)
                // ≈ 0.880. It must hold for the current, gliding length.
                const double exact = std::pow (10.0, -3.0 * lines.currentLength (k) / (fs * decays[band]));
                EXPECT_NEAR (lines.gain (k, band) / exact, 1.0, 1e-5) << when << ", line " << k << ", band " << band;
            }
    };
    // Each pass is one read and one write, with the read values handed straight back; 3000 passes
    // leave the glide still running, as asserted next.
    for (int i = 0; i < 3000; ++i)
    {
        lines.setDecays (decays[0], decays[1], decays[2], false);
        lines.read (y.data());
        lines.write (y.data(), 0.0f);
    }
    ASSERT_TRUE (lines.isGliding());
    expectExact ("mid-glide");
    // A further 48000 passes let the lengths settle.
    for (int i = 0; i < 48000; ++i)
    {
        lines.setDecays (decays[0], decays[1], decays[2], false);
        lines.read (y.data());
        lines.write (y.data(), 0.0f);
    }
    ASSERT_FALSE (lines.isGliding());
    expectExact ("settled");
}

TEST (Reverb, SizeChangeBendsTheTailWithoutAJump)
{
    const double fs = 48000.0;
    ReverbRig rig (fs);
    auto s = wetOnly();
    s.sizeScale = 0.5;
    // Half a second of noise, then padded with half a second of silence, all at size 0.5.
    auto input = testsupport::noiseBurst ((int) (0.5 * fs));
    input.resize ((size_t) fs);
    const auto before = rig.wet (input, s);
    s.sizeScale = 1.5;
    // Then 0.1 s of silence while the size glides toward 1.5.
    const auto during = rig.wet (std::vector<float> ((size_t) (0.1 * fs)), s);

    float largestStepBefore = 0.0f, largestStepDuring = 0.0f;
    // The yardstick is the largest sample-to-sample step in the last 0.1 s before the change. The
    // step across the join between the two calls counts toward the glide's.
    for (size_t i = (size_t) (0.9 * fs); i < before.size(); ++i)
        largestStepBefore = std::max (largestStepBefore, std::abs (before[i] - before[i - 1]));
    largestStepDuring = std::abs (during[0] - before.back());
    for (size_t i = 1; i < during.size(); ++i)
        largestStepDuring = std::max (largestStepDuring, std::abs (during[i] - during[i - 1]));
    EXPECT_LT (largestStepDuring, 1.5f * largestStepBefore);
    // The glide is still running at the end, so every step measured lies inside it.
    EXPECT_TRUE (rig.core.lineNetwork().isGliding());
}

TEST (Reverb, FreezeHoldsTheTailAndIgnoresNewInput)
{
    const double fs = 48000.0;
    const int half = (int) (0.5 * fs), total = (int) (3.5 * fs);
    auto noise = testsupport::noiseBurst (total);
    for (auto& x : noise)
        x *= 0.3f;
    // The same noise, but silent once the freeze starts: if the frozen core ignores its input,
    // both renders agree from there on to within 1e-6.
    auto silentAfter = noise;
    std::fill (silentAfter.begin() + half, silentAfter.end(), 0.0f);

    const auto render = [&] (const std::vector<float>& input)
    {
        ReverbRig rig (fs);
        auto s = wetOnly();
        std::vector<float> first (input.begin(), input.begin() + half), second (input.begin() + half, input.end());
        auto wet = rig.wet (first, s);
        s.freeze = true;
        const auto frozen = rig.wet (second, s);
        wet.insert (wet.end(), frozen.begin(), frozen.end());
        return wet;
    };
    const auto withInput = render (noise);
    const auto withoutInput = render (silentAfter);
    for (int i = half; i < total; ++i)
        ASSERT_NEAR (withInput[(size_t) i], withoutInput[(size_t) i], 1e-6) << "sample " << i;

    // The frozen tail keeps its level: 250 ms windows from 0.5 s into the freeze.
    const int window = (int) (0.25 * fs);
    double quietest = 1e9, loudest = 0.0;
    // From 1.0 s to 3.5 s: ten windows of 250 ms, whose levels must all stay above 0.01 and within
    // 1.5 dB of each other.
    for (int s = half + half; s + window <= total; s += window)
    {
        const double level = rms (withInput, s, s + window);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    EXPECT_GT (quietest, 0.01);
    EXPECT_LT (20.0 * std::log10 (loudest / quietest), 1.5);
}

TEST (Reverb, TuneRingsAResonatorAtEachHeldNoteUpToEight)
{
    const double fs = 48000.0;
    // Nine notes for eight resonators. The first eight claim them in order, so resonator k is
    // tuned to notes[k].
    const float notes[] = { 110.0f, 146.8f, 196.0f, 261.6f, 349.2f, 466.2f, 622.3f, 830.6f, 1108.7f };
    const auto noise = testsupport::noiseBurst ((int) (1.5 * fs));

    const auto render = [&] (bool tune)
    {
        ReverbRig rig (fs);
        auto s = wetOnly();
        s.tuneNotes = tune;
        HeldNotes held;
        held.notes = notes;
        held.count = 9;
        auto wet = rig.wet (noise, s, held);
        if (tune)
        {
            for (int k = 0; k < 8; ++k)
                EXPECT_FLOAT_EQ ((float) rig.core.resonatorBank().frequency (k), notes[k]);
        }
        return wet;
    };
    const auto tuned = render (true);
    const auto plain = render (false);
    // The level at each note is compared between tuned and plain renders from 0.5 s to 1.5 s,
    // while the noise still plays.
    const int start = (int) (0.5 * fs), length = (int) fs;
    for (int k = 0; k < 9; ++k)
    {
        const double lift = levelDb (tuned, fs, notes[k], start, length) - levelDb (plain, fs, notes[k], start, length);
        if (k < 8)
            EXPECT_GT (lift, 10.0) << notes[k] << " Hz";
        else
            EXPECT_LT (std::abs (lift), 3.0) << "the ninth note finds no resonator";
    }
}

TEST (Reverb, ANoteCloseToATunedResonatorReusesIt)
{
    qv::fx::reverb::Resonators bank;
    bank.prepare (48000.0);
    bank.design ({ true, false, 1.0f, 2.0 });
    const float first[] = { 220.0f, 330.0f };
    bank.claim (first, 2);
    // A ratio of 1.0004 is about 0.69 cent above 220 Hz and 1.0006 about 1.04 cent. The first is
    // close enough to keep resonator 0 as it is; the second is not, and it retunes resonator 0.
    const float close[] = { 220.0f * 1.0004f, 330.0f };
    bank.claim (close, 2);
    EXPECT_EQ (bank.frequency (0), 220.0) << "kept, not retuned";
    // A frequency of 0 here marks resonator 2 as still unclaimed.
    EXPECT_EQ (bank.frequency (2), 0.0) << "no third resonator was taken";
    const float far[] = { 220.0f * 1.0006f, 330.0f };
    bank.claim (far, 2);
    EXPECT_NEAR (bank.frequency (0), 220.0 * 1.0006, 1e-3) << "the quietest free resonator is retuned";
}

TEST (Reverb, SwitchingOffFadesTheTailOverTwentyMilliseconds)
{
    const double fs = 48000.0;
    ReverbRig rig (fs);
    auto s = wetOnly();
    auto input = testsupport::noiseBurst ((int) (0.5 * fs));
    // Half a second of noise plus a quarter second of its tail, then the switch to off.
    input.resize ((size_t) (0.75 * fs));
    const auto before = rig.wet (input, s);
    s.on = false;
    const auto after = rig.wet (std::vector<float> ((size_t) (0.1 * fs)), s);

    const int fade = (int) (0.02 * fs);
    EXPECT_GT (std::abs (after[0]), 0.0f) << "the tail is not cut";
    float largestStepBefore = 0.0f;
    // The largest step in the last 2000 samples before the switch is the yardstick for the jump
    // into the first sample after it.
    for (size_t i = before.size() - 2000; i < before.size(); ++i)
        largestStepBefore = std::max (largestStepBefore, std::abs (before[i] - before[i - 1]));
    EXPECT_LT (std::abs (after[0] - before.back()), 1.5f * largestStepBefore);
    // Samples 380 to 480, about halfway into the 960-sample fade, must still carry some tail. From
    // sample 960 on, every sample must be exactly zero.
    EXPECT_GT (rms (after, fade / 2 - 100, fade / 2), 0.0);
    for (size_t i = (size_t) fade; i < after.size(); ++i)
        ASSERT_EQ (after[i], 0.0f) << "sample " << i;
    EXPECT_TRUE (rig.core.isAsleep());

    // On again: the old tail is gone, silence in gives silence out.
    s.on = true;
    // A full second of silence must come out as exact zeros, so nothing of the earlier tail
    // survives the switch back on.
    const auto again = rig.wet (std::vector<float> ((size_t) fs), s);
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ (again[i], 0.0f) << "sample " << i;
}

TEST (Reverb, PlaysWithoutAllocating)
{
    const double fs = 48000.0;
    ReverbRig rig (fs);
    auto s = wetOnly();
    s.tuneNotes = true;
    s.shimmer = 0.7f;
    s.bloom = 0.5f;
    const float notes[] = { 220.0f, 330.0f, 440.0f };
    HeldNotes held;
    held.notes = notes;
    held.count = 3;
    std::vector<float> left (4096, 0.1f), right (4096, 0.1f);
    // Made after the rig is prepared and the settings filled in, so the count covers the process
    // calls in the loop.
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 4096; i += 64)
    {
        // The size jumps from 0.5 to 1.2 halfway through, so the lines glide while shimmer, bloom
        // and three tuned resonators are all active.
        s.sizeScale = i < 2048 ? 0.5 : 1.2;
        rig.core.process (left.data() + i, right.data() + i, 64, s, held);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (Reverb, TuneFeedsOnlyHeldNotesSoReleasedOnesRingOut)
{
    const double fs = 48000.0;
    const float c4 = 261.63f, g4 = 392.0f, a4 = 440.0f;
    const auto noise = testsupport::noiseBurst ((int) (4.5 * fs));
    // The first second and the remaining 3.5 s of one noise burst, so both renders are fed the
    // same signal.
    const std::vector<float> first (noise.begin(), noise.begin() + (int) fs), rest (noise.begin() + (int) fs, noise.end());

    // C4 and G4 released after a second while A4 is held, or A4 alone throughout.
    const auto render = [&] (bool chordFirst)
    {
        ReverbRig rig (fs);
        auto s = wetOnly();
        s.tuneNotes = true;
        const float chord[] = { c4, g4, a4 };
        HeldNotes held;
        // chord + 2 points at A4 alone, with a count of 1.
        held.notes = chordFirst ? chord : chord + 2;
        held.count = chordFirst ? 3 : 1;
        auto wet = rig.wet (first, s, held);
        held.notes = chord + 2;
        held.count = 1;
        const auto later = rig.wet (rest, s, held);
        wet.insert (wet.end(), later.begin(), later.end());
        return wet;
    };
    const auto released = render (true), neverPlayed = render (false);
    // From 4.0 s to 4.5 s, three seconds after C4 and G4 were released at 1 s.
    const int from = (int) (4.0 * fs), length = (int) (0.5 * fs); // 3 s after the release
    for (const float f : { c4, g4 })
        EXPECT_LT (levelDb (released, fs, f, from, length) - levelDb (neverPlayed, fs, f, from, length), 3.0) << f << " Hz";
    EXPECT_LT (std::abs (levelDb (released, fs, a4, from, length) - levelDb (neverPlayed, fs, a4, from, length)), 3.0)
        << "the held note rings alike";
}

} // namespace reverb_core_test

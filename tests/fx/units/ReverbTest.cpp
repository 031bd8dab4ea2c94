/*
 * Tests the Reverb unit as a whole, driven through its parameters and modulation values: how the
 * size knob maps to a line length, the floor under the decay times, the shimmer's octave feedback
 * and its cap, the tail after the input stops, and the tail-length estimate given to the host. One
 * test also runs the Delay unit under extreme settings to check that both stay finite and bounded.
 * Each test builds a ReverbUnitRig, sets parameters with set, writes modulation into
 * modulation.values and renders with wet. Renders from fresh rigs are often compared sample for
 * sample.
 */
#include <gtest/gtest.h>

#include "fx/EffectMeasure.h"
#include "fx/TailEstimate.h"
#include "fx/TimeEffectRig.h"
#include "fx/units/Delay.h"
#include "fx/units/Reverb.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <cstdio>

namespace reverb_test
{

namespace
{
using namespace testsupport::fx;
using qv::fx::Reverb;
namespace param = qv::fx::param;
namespace mod = qv::fx::mod;

struct ReverbUnitRig : UnitRig<Reverb>
{
    // Every rig starts with the reverb on and the mix at 1.
    explicit ReverbUnitRig (double sampleRate) : UnitRig<Reverb> (sampleRate)
    {
        set (param::rvOn, 1.0f);
        set (param::rvMix, 1.0f);
    }
};

std::vector<float> noise (int length, float level)
{
    auto x = testsupport::noiseBurst (length);
    for (auto& s : x)
        s *= level;
    return x;
}
} // namespace

TEST (ReverbUnit, SizeZeroMakesTheShortestLineAQuarterOfItsBase)
{
    ReverbUnitRig rig (48000.0);
    rig.set (param::rvSize, 0.0f);
    rig.wet (std::vector<float> (64));
    EXPECT_EQ (rig.unit.core().lineNetwork().currentLength (0), 356.0);
}

TEST (ReverbUnit, ADecayBelowFiftyMillisecondsIsRaisedToIt)
{
    const double fs = 48000.0;
    const auto input = noise (4800, 0.3f);
    const auto render = [&] (float decay, float modulation)
    {
        ReverbUnitRig rig (fs);
        for (const int p : { param::rvDecayLow, param::rvDecayMid, param::rvDecayHigh })
            rig.set (p, decay);
        rig.modulation.values[(size_t) mod::rvDecay] = modulation;
        auto x = input;
        // 0.1 s of noise, padded to 0.5 s so the render includes the tail.
        x.resize (24000);
        return rig.wet (x);
    };
    // 20 ms, below the floor, gives the reference render. Every render expected to sit at the
    // floor must equal it exactly.
    const auto floor = render (0.02f, 0.0f);
    EXPECT_EQ (render (0.01f, 0.0f), floor);
    // A modulation of −1 divides the decay by 16: 0.16 / 16 = 0.01 s, which is raised to the floor
    // again.
    EXPECT_EQ (render (0.16f, -1.0f), floor) << "0.16 s modulated down four octaves is 0.01 s";
    EXPECT_EQ (render (0.0499f, 0.0f), floor);
    // 0.0502 s lies just above 50 ms and must change the output, so the floor is no higher.
    EXPECT_NE (render (0.0502f, 0.0f), floor) << "the floor is 50 ms, no higher";
}

TEST (ReverbUnit, ShimmerAddsEnergyAnOctaveUpAndIsHeldAtSeventyPercent)
{
    const double fs = 48000.0;
    // 1.5 s of a 300 Hz sine at 0.3. The 12-semitone pitch below shifts it an octave up, to 600
    // Hz.
    const auto tone = sine (fs, 300.0, (int) (1.5 * fs), 0.3f);
    const auto render = [&] (float shimmer, float modulation)
    {
        ReverbUnitRig rig (fs);
        rig.set (param::rvShimmer, shimmer);
        rig.set (param::rvShimmerPitch, 12.0f);
        rig.modulation.values[(size_t) mod::rvShimmer] = modulation;
        return rig.wet (tone);
    };
    const auto plain = render (0.0f, 0.0f);
    const auto shimmering = render (0.7f, 0.0f);
    // Levels are read from 0.5 s to 1.5 s.
    const int from = (int) (0.5 * fs), length = (int) fs;
    EXPECT_GT (levelDb (shimmering, fs, 600.0, from, length) - levelDb (plain, fs, 600.0, from, length), 10.0);
    EXPECT_GT (levelDb (shimmering, fs, 1200.0, from, length) - levelDb (plain, fs, 1200.0, from, length), 10.0)
        << "fed back, the octave climbs again";
    // These require exact equality: a shimmer of 1.0 renders the same as 0.7, and so does 0.6 with
    // 0.5 of modulation, so the cap also holds for the modulated amount.
    EXPECT_EQ (render (1.0f, 0.0f), shimmering);
    EXPECT_EQ (render (0.6f, 0.5f), shimmering);
}

TEST (TimeEffects, StayFiniteAndBoundedAtFullFeedbackShimmerAndFreeze)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        // Eight quarter-second slices of noise at amplitude 2.
        const int block = (int) (0.25 * fs);
        const auto loud = noise (8 * block, 2.0f);

        UnitRig<qv::fx::Delay> delay (fs);
        delay.set (param::dlOn, 1.0f);
        delay.set (param::dlSync, 0.0f);
        delay.set (param::dlTimeL, 30.0f);
        delay.set (param::dlTimeR, 47.0f);
        delay.set (param::dlFeedback, 1.0f);
        delay.set (param::dlMix, 1.0f);
        delay.set (param::dlPrism, 1.0f);
        // Full feedback, with full feedback modulation on top.
        delay.modulation.values[(size_t) mod::dlFeedback] = 1.0f;

        ReverbUnitRig reverb (fs);
        reverb.set (param::rvShimmer, 1.0f);
        reverb.set (param::rvDecayLow, 30.0f);
        reverb.set (param::rvDecayMid, 30.0f);
        reverb.set (param::rvDecayHigh, 30.0f);
        reverb.set (param::rvBloom, 1.0f);
        reverb.set (param::rvDiffusion, 1.0f);
        reverb.modulation.values[(size_t) mod::rvShimmer] = 1.0f;

        float largest = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            std::vector<float> slice (loud.begin() + k * block, loud.begin() + (k + 1) * block);
            // Each slice steps the delay's transform through 0 to 4, toggles the delay's freeze on
            // every other slice, freezes the reverb on slices 1, 4 and 7, and swings the reverb's
            // size modulation between +0.5 and −0.5.
            delay.set (param::dlTransform, (float) (k % 5));
            delay.set (param::dlFreeze, k % 2 == 1 ? 1.0f : 0.0f);
            reverb.set (param::rvFreeze, k % 3 == 1 ? 1.0f : 0.0f);
            reverb.modulation.values[(size_t) mod::rvSize] = k % 2 == 0 ? 0.5f : -0.5f;
            // Both units render the same slice. Every sample must be finite, and the overall peak
            // must stay below 16, eight times the input's amplitude.
            for (const auto& wet : { delay.wet (slice), reverb.wet (slice) })
                for (const float s : wet)
                {
                    ASSERT_TRUE (std::isfinite (s)) << fs;
                    largest = std::max (largest, std::abs (s));
                }
        }
        EXPECT_LT (largest, 16.0f) << fs;
    }
}

TEST (ReverbUnit, ShimmerNeverLiftsTheTailAfterTheInputStops)
{
    struct Case
    {
        const char* name;
        float shimmer, pitch, decay;
        bool freeze;
        // Cases that give no size use 0.6.
        float size = 0.6f;
    };
    // The smallest room is where a unison or an octave runs away first.
    const Case cases[] = {
        { "full shimmer, default decays", 0.7f, 12.0f, 0.0f, false },
        { "full shimmer, longest decays", 1.0f, 12.0f, 30.0f, false },
        { "a fifth of shimmer, longest decays", 0.2f, 12.0f, 30.0f, false },
        { "full shimmer in unison, longest decays", 0.7f, 0.0f, 30.0f, false },
        { "full shimmer in unison, smallest room, longest decays", 0.7f, 0.0f, 30.0f, false, 0.0f },
        { "full shimmer an octave up, smallest room, longest decays", 0.7f, 12.0f, 30.0f, false, 0.0f },
        { "full shimmer an octave down, smallest room, longest decays", 0.7f, -12.0f, 30.0f, false, 0.0f },
        { "full shimmer a fifth up, smallest room, longest decays", 0.7f, 7.0f, 30.0f, false, 0.0f },
        { "full shimmer a semitone down, largest room, longest decays", 0.7f, -1.0f, 30.0f, false, 1.0f },
        { "frozen with shimmer", 0.35f, 12.0f, 0.0f, true },
    };
    const double fs = 48000.0;
    const int stop = (int) fs, window = (int) (0.25 * fs);
    // How far the tail rises above its level as the input stops (its first
    // quarter second: before the stop it still builds up), and how far it falls.
    const auto rise = [&] (const Case& c, float shimmer, double& lowest)
    {
        ReverbUnitRig rig (fs);
        rig.set (param::rvShimmer, shimmer);
        rig.set (param::rvShimmerPitch, c.pitch);
        rig.set (param::rvSize, c.size);
        // A decay of 0 leaves the unit's own decay settings untouched.
        if (c.decay > 0.0f)
            for (const int index : { param::rvDecayLow, param::rvDecayMid, param::rvDecayHigh })
                rig.set (index, c.decay);
        // One second of noise, an optional freeze at the stop, then six seconds of silence.
        auto wet = rig.wet (noise (stop, 0.3f));
        if (c.freeze)
            rig.set (param::rvFreeze, 1.0f);
        const auto tail = rig.wet (std::vector<float> ((size_t) (6.0 * fs)));
        wet.insert (wet.end(), tail.begin(), tail.end());

        // The reference is the first 250 ms after the stop. Each later 250 ms window is measured
        // in dB against it, keeping the highest in highest and the lowest in lowest.
        const double atStop = rms (wet, stop, stop + window);
        double highest = -1e9;
        lowest = 1e9;
        for (int from = stop + window; from + window <= (int) wet.size(); from += window)
        {
            const double db = 20.0 * std::log10 (rms (wet, from, from + window) / atStop);
            highest = std::max (highest, db);
            lowest = std::min (lowest, db);
        }
        return highest;
    };
    for (const auto& c : cases)
    {
        double lowest = 0.0, lowestPlain = 0.0;
        const double highest = rise (c, c.shimmer, lowest);
        std::printf ("%s: the tail rises at most %.2f dB after the stop\n", c.name, highest);
        if (! c.freeze)
        {
            // Without freeze, the tail may not rise more than 0.5 dB above its level at the stop.
            EXPECT_LT (highest, 0.5) << c.name;
        }
        else
        {
            // Freezing lifts the lines' gains to 1, which lifts a frozen tail
            // a little with or without shimmer; the shimmer adds nothing to it.
            const double plain = rise (c, 0.0f, lowestPlain);
            std::printf ("%s: without shimmer %.2f dB\n", c.name, plain);
            // With freeze, the same case is also rendered without shimmer. The shimmer may add at
            // most 0.5 dB to the rise and may take at most 0.5 dB off the lowest level.
            EXPECT_LT (highest - plain, 0.5) << c.name;
            EXPECT_GT (lowest, lowestPlain - 0.5) << c.name << ": the frozen tail keeps its level";
        }
    }
}

TEST (ReverbUnit, TheTailEstimateCoversAShimmeringOrFrozenTail)
{
    // The host is told how long the tail lasts; a shimmer slows its fall, so
    // the time it takes to fall 90 dB below its level at the stop stays
    // within the estimate, at full shimmer in the room where it falls most
    // slowly. A frozen tail never ends: the estimate is the hour's cap.
    struct Case
    {
        const char* name;
        float pitch, size;
    };
    const Case cases[] = {
        { "an octave up, smallest room", 12.0f, 0.0f },
        { "an octave down, smallest room", -12.0f, 0.0f },
        { "unison, smallest room", 0.0f, 0.0f },
        { "a fifth up, default room", 7.0f, 0.6f },
    };
    const double fs = 48000.0, decay = 2.0;
    // Two-second decays in every band, measured in 50 ms windows.
    const int stop = (int) fs, window = (int) (0.05 * fs);
    for (const auto& c : cases)
    {
        ReverbUnitRig rig (fs);
        qv::fx::TailEstimate estimate;
        estimate.release = 0.0f; // the reverb's part alone, beside the fixed margin
        // Each setting goes to both the rig and the estimate, so the estimate describes the sound
        // being measured.
        const auto set = [&] (int index, float value)
        {
            rig.set (index, value);
            estimate.values[(size_t) index] = value;
        };
        set (param::rvOn, 1.0f);
        set (param::rvShimmer, 0.7f);
        set (param::rvShimmerPitch, c.pitch);
        set (param::rvSize, c.size);
        for (const int index : { param::rvDecayLow, param::rvDecayMid, param::rvDecayHigh })
            set (index, (float) decay);
        auto wet = rig.wet (noise (stop, 0.3f));
        const auto tail = rig.wet (std::vector<float> ((size_t) (10.0 * fs)));
        wet.insert (wet.end(), tail.begin(), tail.end());

        // The reference is the last 50 ms before the stop.
        const double atStop = rms (wet, stop - window, stop);
        double fallen = 0.0;
        // fallen ends as the end of the last window still above −90 dB (3.16e-5 ≈ 10^(−90/20)),
        // counted from the stop. A window that dips below is overruled by any later window that
        // comes back above.
        for (int from = stop; from + window <= (int) wet.size(); from += window)
            if (rms (wet, from, from + window) > atStop * 3.16e-5) // -90 dB
                fallen = (from + window - stop) / fs;
        std::printf ("%s: falls 90 dB in %.2f s, estimate %.2f s\n", c.name, fallen, estimate.seconds());
        // The fall must happen inside the 10 s of silence rendered, or the comparison below would
        // be cut short.
        ASSERT_LT (fallen, 9.9) << c.name << ": the render is long enough to see the fall";
        EXPECT_GE (estimate.seconds(), fallen) << c.name;

        // Only the estimate is told of the freeze, and it must then return the cap.
        estimate.values[(size_t) param::rvFreeze] = 1.0f;
        EXPECT_EQ (estimate.seconds(), qv::fx::TailEstimate::cap) << c.name << ", frozen";
    }
}

} // namespace reverb_test

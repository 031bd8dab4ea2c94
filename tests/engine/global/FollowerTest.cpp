/*
 * Tests the level follower: each test prepares a Detector at 48 kHz, runs one or more input
 * channels through a single process call with given Settings, and checks the per-sample level it
 * writes, then the getLevel and getPeak values it keeps afterwards. The cases expect the level to
 * map -60 to 0 dBFS linearly onto 0 to 1, after gain and optional band-pass filtering.
 */
#include <gtest/gtest.h>

#include "engine/global/Follower.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace follower_test
{

namespace
{
using qv::follower::Detector;
using qv::follower::Settings;

constexpr double fs = 48000.0;

// Runs a detector over the given inputs and returns its level per sample.
std::vector<float> follow (Detector& detector, const std::vector<std::vector<float>>& inputs, const Settings& settings)
{
    // The length comes from the first channel, so every channel must be at least that long; no
    // inputs gives zero samples.
    const int n = inputs.empty() ? 0 : (int) inputs[0].size();
    std::vector<const float*> pointers;
    for (const auto& in : inputs)
        pointers.push_back (in.data());
    std::vector<float> out ((size_t) n);
    // The channel count is the number of vectors passed, so one vector per channel.
    detector.process (pointers.data(), (int) pointers.size(), out.data(), n, settings);
    return out;
}

std::vector<float> constant (float value, int n) { return std::vector<float> ((size_t) n, value); }

std::vector<float> sine (double frequency, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / fs);
    return x;
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

TEST (Follower, SettledLevelMapsTheBottomSixtyDecibels)
{
    struct Case { const char* what; std::vector<float> input; Settings settings; float level; float tolerance; };
    Settings plain;
    plain.attackSeconds = 0.001f;
    plain.releaseSeconds = 0.01f;
    auto muted = plain;
    muted.gainDb = -100.0f;
    auto bandPass = plain;
    bandPass.filterMode = 3;
    bandPass.frequency = 1000.0f;
    auto boosted = plain;
    boosted.gainDb = 6.0f;

    // 0.25 s is 12000 samples, far longer than the 1 ms attack, so the last sample is the settled
    // level.
    const int n = (int) (0.25 * fs);
    const Case cases[] = {
        { "DC at full scale reads 1", constant (1.0f, n), plain, 1.0f, 1e-4f },
        { "DC at -30 dBFS reads one half", constant (dbToGain (-30.0f), n), plain, 0.5f, 1e-3f },
        { "DC at -45 dBFS reads one quarter", constant (dbToGain (-45.0f), n), plain, 0.25f, 1e-3f },
        { "below -60 dBFS reads 0", constant (dbToGain (-66.0f), n), plain, 0.0f, 1e-6f },
        { "-100 dB gain mutes a loud input", constant (1.0f, n), muted, 0.0f, 1e-6f },
        { "gain raises the level, capped at 1", constant (dbToGain (-12.0f), n), boosted, 0.9f, 2e-3f },
        { "band-pass at its centre passes a sine at its level", sine (1000.0, dbToGain (-30.0f), n), bandPass, 0.5f, 0.02f },
        // Q 2 two octaves off centre: about 17.6 dB down
        { "band-pass rejects a sine two octaves up", sine (4000.0, dbToGain (-30.0f), n), bandPass, 0.206f, 0.02f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Detector detector;
        detector.prepare (fs);
        const auto out = follow (detector, { c.input }, c.settings);
        EXPECT_NEAR (out.back(), c.level, c.tolerance);
        // The level the detector keeps must match the last sample it wrote.
        EXPECT_FLOAT_EQ (detector.getLevel(), out.back());
    }
}

TEST (Follower, AttackTimeIsTheTenToNinetyRise)
{
    Settings settings;
    settings.attackSeconds = 0.01f;
    settings.releaseSeconds = 0.5f;
    Detector detector;
    detector.prepare (fs);
    const auto out = follow (detector, { constant (1.0f, (int) (0.1 * fs)) }, settings);

    const auto firstAbove = [&out] (float threshold)
    {
        return (int) (std::find_if (out.begin(), out.end(), [threshold] (float v) { return v >= threshold; }) - out.begin());
    };
    // The rise runs from the first sample at or above 0.1 to the first at or above 0.9, in
    // seconds.
    const auto riseSeconds = (firstAbove (0.9f) - firstAbove (0.1f)) / fs;
    EXPECT_NEAR (riseSeconds, 0.01, 0.0005);
    EXPECT_NEAR (firstAbove (0.9f) / fs, 0.0105, 0.001); // "about 10 ms" from the step
}

TEST (Follower, StereoInputsFollowTheLouderSideAndPublishThePeak)
{
    Settings settings;
    settings.attackSeconds = 0.001f;
    const int n = (int) (0.1 * fs);
    Detector detector;
    detector.prepare (fs);
    // The second channel is negative, so the level follows magnitude: -12 dB gives (60 - 12) / 60
    // = 0.8, the louder side; the peak is its absolute gain.
    const auto out = follow (detector, { constant (dbToGain (-30.0f), n), constant (-dbToGain (-12.0f), n) }, settings);
    EXPECT_NEAR (out.back(), 0.8f, 1e-3f);
    EXPECT_NEAR (detector.getPeak(), dbToGain (-12.0f), 1e-6f);

    // Without inputs the level falls with the release and the peak reads 0.
    std::vector<float> silent ((size_t) n);
    settings.releaseSeconds = 0.01f;
    // A null channel list with count 0 means no input, so only the release acts.
    detector.process (nullptr, 0, silent.data(), n, settings);
    EXPECT_LT (silent.back(), 0.01f);
    EXPECT_EQ (detector.getPeak(), 0.0f);
}
} // namespace

} // namespace follower_test

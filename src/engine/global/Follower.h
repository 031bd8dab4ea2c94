#pragma once

#include "JuceForward.h"

#include <array>
#include <atomic>

/*  An envelope follower turns the loudness of the audio input into a 0..1
    control signal. An optional state-variable pre-filter picks the part of
    the spectrum to listen to; a peak detector that rises at once and falls
    within a few milliseconds follows the filtered signal; the peak is mapped
    from the bottom 60 dB onto 0..1 (so -30 dBFS reads one half); and a
    one-pole smoother with its own attack and release times gives the
    follower its speed. Several inputs (the two sides of a stereo bus) are
    followed together by taking the louder one each sample. */

namespace qv::follower
{
/** What one call of the detector works with, read from the follower's
    parameters by the caller. */
struct Settings
{
    int filterMode = 0;           ///< 0 off, 1 low-pass, 2 high-pass, 3 band-pass
    float frequency = 1000.0f;    ///< Hz
    float gainDb = 0.0f;          ///< input gain; -100 dB or less mutes
    float attackSeconds = 0.01f;  ///< 10 %-90 % rise time
    float releaseSeconds = 0.1f;  ///< 90 %-10 % fall time
};

/** The bound parameters of one follower ("fol" + number + suffix). */
struct Parameters
{
    /** Binds follower index 0..2; an id without a parameter stays unbound. */
    void attach (juce::AudioProcessorValueTreeState& parameters, int index);

    /** The settings from the bound values (unbound ones keep their defaults);
        the filter choice is limited to 0..3. */
    Settings read() const noexcept;

    const std::atomic<float>* bus = nullptr;
    const std::atomic<float>* channels = nullptr;
    const std::atomic<float>* filter = nullptr;
    const std::atomic<float>* freq = nullptr;
    const std::atomic<float>* gain = nullptr;
    const std::atomic<float>* attack = nullptr;
    const std::atomic<float>* release = nullptr;
};

/** One envelope follower of the audio input. */
class Detector
{
public:
    static constexpr int maxInputs = 4;

    Detector();

    void prepare (double sampleRate);

    /** Follows up to four inputs over count samples and writes the level
        (0..1) of each sample into output. */
    void process (const float* const* inputs, int numInputs, float* output, int count, const Settings& settings) noexcept;

    /** The largest input magnitude (after the pre-filter, before the gain) of the last call. */
    float getPeak() const noexcept { return publishedPeak.load (std::memory_order_relaxed); }
    /** The level at the end of the last call. */
    float getLevel() const noexcept { return publishedLevel.load (std::memory_order_relaxed); }
    /** Lets a caller that runs the detector one sample at a time publish the
        largest peak of its runs. */
    void setPeak (float largest) noexcept { publishedPeak.store (largest, std::memory_order_relaxed); }

private:
    void designFilter (int mode, float frequency) noexcept;

    std::atomic<float> publishedPeak { 0.0f };
    std::atomic<float> publishedLevel { 0.0f };
    float g = 0.0f, d = 0.0f, R = 1.4142135f;
    std::array<float, maxInputs> state1 {}, state2 {};
    double filterSampleRate = 44100.0;
    int filterOutput = 0; // 0 low-pass, 1 band-pass, 2 high-pass
    float filterFrequency = 1000.0f;
    float filterQ = 0.7071f;
    double sampleRate = 44100.0;
    double peak = 0.0;
    double level = 0.0;
};
} // namespace qv::follower

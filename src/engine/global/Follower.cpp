/*
 * Reads a follower's parameters by name and turns one or more input channels into a smoothed 0 to
 * 1 level. For each sample, Detector takes the largest magnitude across the inputs, optionally
 * after a state-variable filter that keeps separate states per input. That magnitude is scaled by
 * the gain and held as a peak that decays, then mapped from −60…0 dB onto 0…1 and smoothed with
 * separate attack and release coefficients. The block's largest raw magnitude and the final level
 * are published through atomics.
 */
#include "engine/global/Follower.h"

#include "dsp/Primitives.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace qv::follower
{
void Parameters::attach (juce::AudioProcessorValueTreeState& parameters, int index)
{
    // Index 0 gives the prefix "fol1", so the ids read "fol1bus", "fol1freq" and so on.
    const auto prefix = juce::String ("fol") + juce::String::charToString ((juce::juce_wchar) ('1' + index));
    bus = parameters.getRawParameterValue (prefix + "bus");
    channels = parameters.getRawParameterValue (prefix + "channels");
    filter = parameters.getRawParameterValue (prefix + "filter");
    freq = parameters.getRawParameterValue (prefix + "freq");
    gain = parameters.getRawParameterValue (prefix + "gain");
    attack = parameters.getRawParameterValue (prefix + "attack");
    release = parameters.getRawParameterValue (prefix + "release");
}

Settings Parameters::read() const noexcept
{
    Settings s;
    // A missing parameter leaves the Settings default in place. Filter mode 0 means unfiltered.
    if (filter != nullptr)  s.filterMode = juce::jlimit (0, 3, (int) filter->load());
    if (freq != nullptr)    s.frequency = freq->load();
    if (gain != nullptr)    s.gainDb = gain->load();
    if (attack != nullptr)  s.attackSeconds = attack->load();
    if (release != nullptr) s.releaseSeconds = release->load();
    return s;
}

Detector::Detector()
{
    designFilter (1, filterFrequency);
    filterOutput = 0;
}

void Detector::prepare (double fs)
{
    // g, R and d are rebuilt from the stored frequency and Q at the new rate, and every input's
    // filter state is cleared.
    sampleRate = fs;
    filterSampleRate = fs;
    state1.fill (0.0f);
    state2.fill (0.0f);
    R = 1.0f / filterQ;
    g = (float) std::tan (juce::MathConstants<double>::pi * filterFrequency / filterSampleRate);
    d = 1.0f / (1.0f + R * g + g * g);
    peak = 0.0;
    level = 0.0;
}

void Detector::designFilter (int mode, float frequency) noexcept
{
    // Mode 1 takes the low-pass output, mode 2 the high-pass, and any other mode the band-pass,
    // which gets Q 2 instead of 0.7071.
    filterOutput = mode == 1 ? 0 : (mode == 2 ? 2 : 1);
    // The frequency is clamped to 20 Hz up to 0.45 of the rate; at 48 kHz that is 21.6 kHz.
    filterFrequency = juce::jlimit (20.0f, (float) (0.45 * sampleRate), frequency);
    g = (float) std::tan (juce::MathConstants<double>::pi * filterFrequency / filterSampleRate);
    filterQ = filterOutput == 1 ? 2.0f : 0.7071f;
    R = 1.0f / filterQ;
    d = 1.0f / (1.0f + R * g + g * g);
}

void Detector::process (const float* const* inputs, int numInputs, float* output, int count,
                        const Settings& settings) noexcept
{
    numInputs = juce::jlimit (0, maxInputs, numInputs);
    const bool filtered = settings.filterMode != 0;
    if (filtered)
        designFilter (settings.filterMode, settings.frequency);
    // The band-pass output is halved.
    const float outputScale = filterOutput == 1 ? 0.5f : 1.0f;

    // A gain of −6 dB gives about 0.501. Anything at or below −100 dB gives zero, so the peak then
    // holds at zero.
    const double a = settings.gainDb <= -100.0f ? 0.0 : std::pow (10.0, settings.gainDb / 20.0);
    // The peak decays over 0.4 of the release time, kept between 1 and 20 ms: a 0.5 s release
    // gives 0.2 s, clamped to 0.02 s.
    const double peakDecay = qv::dsp::onePolePole (juce::jlimit (0.001, 0.02, 0.4 * (double) settings.releaseSeconds), sampleRate);
    // A one-pole rises from 10 % to 90 % of a step in ln 9 (about 2.2) time constants.
    constexpr double riseTimeConstants = 2.2;
    const double ca = qv::dsp::onePolePole (std::max ((double) settings.attackSeconds, 0.0001), sampleRate, riseTimeConstants);
    const double cr = qv::dsp::onePolePole (std::max ((double) settings.releaseSeconds, 0.0001), sampleRate, riseTimeConstants);

    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        float c = 0.0f;
        for (int k = 0; k < numInputs; ++k)
        {
            const float x = inputs[k][i];
            float magnitude;
            if (filtered)
            {
                auto& s1 = state1[(size_t) k];
                auto& s2 = state2[(size_t) k];
                // The filter is in trapezoidal state-variable form; hp, bp and lp all come from
                // the same two states.
                const float hp = d * (x - (R + g) * s1 - s2);
                const float bp = g * hp + s1;
                s1 = g * hp + bp;
                const float lp = g * bp + s2;
                s2 = g * bp + lp;
                const float y = filterOutput == 0 ? lp : (filterOutput == 1 ? bp : hp);
                magnitude = std::abs (outputScale * y);
            }
            else
            {
                magnitude = std::abs (x);
            }
            c = std::max (c, magnitude);
        }

        // The peak jumps up at once to a louder input and otherwise decays geometrically.
        if (peak < a * c)
            peak = a * c;
        else
            peak *= peakDecay;

        // For example, a peak of 0.1 is −20 dB, which maps to 40/60 ≈ 0.667. Anything at or below
        // −60 dB maps to 0.
        const double v = peak <= 0.0 ? 0.0
                                     : juce::jlimit (0.0, 1.0, (std::max (20.0 * std::log10 (peak), -60.0) + 60.0) / 60.0);
        // A rising level uses the attack coefficient and a falling level the release coefficient.
        const double coefficient = level < v ? ca : cr;
        level = coefficient * level + (1.0 - coefficient) * v;
        output[i] = (float) level;
        largest = std::max (largest, c);
    }

    // The published peak is taken before gain and filtering's decay. Relaxed stores keep each
    // value whole but do not order the peak against the level.
    publishedPeak.store (numInputs > 0 ? largest : 0.0f, std::memory_order_relaxed);
    publishedLevel.store ((float) level, std::memory_order_relaxed);
}
} // namespace qv::follower

#pragma once

// Fixtures that write what the audio thread publishes for the editor, so a
// page or display can be shown a sounding voice, a follower's level, a
// string's period, a recorded gesture or live modulation without running the
// engine. Each writes the same atomics the engine writes, with the same
// memory order or stronger.

#include "JuceIncludes.h"
#include "engine/envelopes/ModEnvelope.h"
#include "engine/global/Follower.h"
#include "engine/global/JoystickRecorder.h"
#include "engine/output/ScopeBuffer.h"
#include "matrix/ModulationDisplay.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace uirig
{
/** The newest voice's envelopes: sounding, seconds since its note started,
    seconds since release (negative while held) and the four levels. */
inline void publishEnvelopes (qv::envelope::Telemetry& telemetry, float sinceStart, float sinceRelease,
                              std::array<float, 4> levels)
{
    telemetry.secondsSinceStart.store (sinceStart);
    telemetry.secondsSinceRelease.store (sinceRelease);
    for (size_t i = 0; i < levels.size(); ++i)
        telemetry.levels[i].store (levels[i]);
    telemetry.sounding.store (true);
}

/** No voice sounds. */
inline void publishSilence (qv::envelope::Telemetry& telemetry) { telemetry.sounding.store (false); }

/** Drives a follower (its detector runs alone here) until its published
    level reads `level` (0..1, within 5e-3) and its input peak the amplitude
    that gives it: -60 dB reads 0, 0 dB reads 1. */
inline void publishFollowerLevel (qv::follower::Detector& detector, float level)
{
    const float amplitude = std::pow (10.0f, 3.0f * (juce::jlimit (0.0f, 1.0f, level) - 1.0f));
    qv::follower::Settings settings;
    settings.attackSeconds = 0.001f;
    settings.releaseSeconds = 0.001f;
    detector.prepare (44100.0);
    std::vector<float> input (8820, amplitude), output (8820);
    const float* inputs[] = { input.data() };
    detector.process (inputs, 1, output.data(), (int) output.size(), settings);
}

/** One period of a string for the scope: `length` samples of a sine of the
    given amplitude (or the values given). */
inline void publishScopePeriod (qv::ScopeBuffer& scope, int length, float amplitude = 0.8f)
{
    std::vector<float> values ((size_t) juce::jmax (0, length));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = amplitude * std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) values.size());
    scope.publish (values.data(), (int) values.size());
}

inline void publishScopePeriod (qv::ScopeBuffer& scope, const std::vector<float>& values)
{
    scope.publish (values.data(), (int) values.size());
}

/** A scope's source that reads one period of a sine at amplitude over length
    samples (at most what the scope takes) straight into the scope, without a
    published buffer; both are read afresh each frame, so a test can move them. */
inline std::function<int (float*, int)> sinePeriodSource (const float& amplitude, const int& length)
{
    return [&amplitude, &length] (float* out, int capacity)
    {
        const int n = juce::jmin (capacity, length);
        for (int i = 0; i < n; ++i)
            out[i] = amplitude * std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) n);
        return n;
    };
}

/** A finished take in the joystick recorder, as the audio thread publishes
    one: the points (time, x, y), its length, and whether it plays. */
inline void publishTake (qv::JoystickRecorder& recorder, const std::vector<qv::JoystickRecorder::Point>& points,
                         bool playing = true, double tempo = 120.0)
{
    {
        const juce::SpinLock::ScopedLockType hold (recorder.lock);
        const auto n = juce::jmin (points.size(), recorder.points.size());
        std::copy (points.begin(), points.begin() + (long) n, recorder.points.begin());
        recorder.pointCount.store ((int) n);
        const double length = n > 0 ? (double) points[n - 1].t : 0.0;
        recorder.length.store (length);
        recorder.bpm.store (tempo);
        recorder.beats.store (juce::jmax (1.0, length * tempo / 60.0));
    }
    recorder.recording.store (false);
    recorder.armed.store (false);
    recorder.playing.store (playing && points.size() >= 2);
    recorder.changeCount.fetch_add (1);
}

/** A circle of `count` points on the 5 ms grid, radius r around the centre. */
inline std::vector<qv::JoystickRecorder::Point> circleTake (int count = 200, float radius = 0.6f)
{
    std::vector<qv::JoystickRecorder::Point> points;
    for (int i = 0; i < count; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / (float) count;
        points.push_back ({ 0.005f * (float) i, radius * std::cos (a), radius * std::sin (a) });
    }
    return points;
}

/** Where the joystick output is now (the recording's position while it plays). */
inline void publishJoystickOutput (qv::JoystickRecorder& recorder, float x, float y)
{
    recorder.outputX.store (x);
    recorder.outputY.store (y);
}

/** Live modulation of one destination, as the audio thread leaves it at the
    end of a block. (The display's generation counter is the engine's own:
    only its route recomputation moves it.) */
inline void publishModulation (qv::matrix::ModulationDisplay& display, int destination, float value, float minimum,
                               float maximum, bool active = true, bool fresh = true)
{
    // The slots belong to a non-const display; only its accessor is const.
    auto& slot = const_cast<qv::matrix::ModulationDisplay::Slot&> (display.slot (destination));
    slot.value.store (value, std::memory_order_relaxed);
    slot.minimum.store (minimum, std::memory_order_relaxed);
    slot.maximum.store (maximum, std::memory_order_relaxed);
    slot.active.store (active, std::memory_order_relaxed);
    slot.fresh.store (fresh, std::memory_order_relaxed);
}
} // namespace uirig

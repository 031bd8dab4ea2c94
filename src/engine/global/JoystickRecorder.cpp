/*
 * Records and replays a joystick gesture. On the audio thread, process tries the spin lock, takes
 * any pending play or stop command, and starts a take once an armed stick moves. It then records
 * grid points, finishes the take, and either replays by interpolation or passes the live stick
 * through. toValueTree, fromValueTree and clear hold the lock in full and share the points array
 * and the atomics with process. fromValueTree hands its play state to process through command.
 */
#include "engine/global/JoystickRecorder.h"

#include "Product.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace qv
{
namespace
{
// Point 0 sits at time 0 and each grid step adds one point, so this many steps fill maxPoints
// points.
constexpr int gridStepsPerTake = JoystickRecorder::maxPoints - 1;

std::int64_t roundHalfAway (double value) noexcept { return std::llround (value); }

/** Modulo that stays in 0..m for negative positions too, so a loop never
    reads before its start. */
double wrap (double value, double modulus) noexcept
{
    // For example, wrap(-1, 4) gives 3. If adding the modulus to a tiny negative remainder rounds
    // up to the modulus, 0 is returned instead.
    auto r = std::fmod (value, modulus);
    if (r < 0.0)
        r += modulus;
    return r < modulus ? r : 0.0;
}

void fill (float* out, int n, float value) noexcept
{
    std::fill (out, out + n, value);
}

bool movedFrom (float x, float y, float fromX, float fromY) noexcept
{
    // A move counts only when one axis moves strictly more than the threshold.
    return std::abs (x - fromX) > JoystickRecorder::movementThreshold
           || std::abs (y - fromY) > JoystickRecorder::movementThreshold;
}
} // namespace

JoystickRecorder::JoystickRecorder()
    : points ((size_t) maxPoints, Point {})
{
}

void JoystickRecorder::process (const Block& block, float* xOut, float* yOut) noexcept
{
    const int n = std::max (0, block.numSamples);
    const float x = block.x, y = block.y;
    // Reset on every block; record sets it only when a take ends inside this one.
    playbackStartOffset = 0;

    // A try-lock, so the audio thread never waits for the other callers.
    const juce::SpinLock::ScopedTryLockType guard (lock);
    if (! guard.isLocked())
    {
        // Someone is saving, loading or drawing the take: play the stick as it is.
        fill (xOut, n, x);
        fill (yOut, n, y);
        outputX.store (x);
        outputY.store (y);
        return;
    }

    // Each command is taken once, and -1 means none. A 1 with a take present starts playback only
    // when no recording is running and stops it otherwise. A 0, or a 1 without a take, stops
    // playback.
    const int request = command.exchange (-1);
    if (request == 1 && pointCount.load() > 1)
    {
        const bool starts = ! recording.load();
        playing.store (starts);
        if (starts)
            restartPlayback (x, y);
    }
    else if (request == 0 || request == 1)
    {
        playing.store (false);
    }

    const double sampleRate = block.sampleRate >= 1.0 ? block.sampleRate : 1.0;
    // Non-finite tempos become 120; others are clamped to 20..400.
    const double tempo = std::isfinite (block.tempo) ? juce::jlimit (20.0, 400.0, block.tempo) : 120.0;

    if (! recording.load())
    {
        const bool isArmed = armed.load();
        // On the arming edge the stick's position is remembered; the take starts only when the
        // stick moves past the threshold from there.
        if (isArmed && ! armedBefore)
        {
            armingX = x;
            armingY = y;
        }
        if (isArmed && movedFrom (x, y, armingX, armingY))
            startTake (x, y);
    }

    if (recording.load())
        record (block, sampleRate, tempo);

    // Updated after record, so the next block sees whether arming is new.
    armedBefore = armed.load();

    // Touching the stick takes over from the loop.
    if (playing.load() && movedFrom (x, y, playbackStartX, playbackStartY))
        playing.store (false);

    if (playing.load() && pointCount.load() > 1)
    {
        renderPlayback (block, sampleRate, tempo, xOut, yOut);
    }
    else
    {
        fill (xOut, n, x);
        fill (yOut, n, y);
    }

    // The published values are the last output sample of the block.
    if (n > 0)
    {
        outputX.store (xOut[n - 1]);
        outputY.store (yOut[n - 1]);
    }
}

void JoystickRecorder::startTake (float x, float y) noexcept
{
    recording.store (true);
    playing.store (false);
    // Sets pointCount to 0 so that playback cannot read the old take while the new one is written
    // over it.
    pointCount.store (0);
    recordedLength = 0.0;
    recordedSamples = 0;
    points[0] = { 0.0f, x, y };
    pointsWritten = 1;
}

void JoystickRecorder::record (const Block& block, double sampleRate, double tempo) noexcept
{
    const int n = std::max (0, block.numSamples);
    // The grid step in samples, rounded, with a minimum of 1.
    const std::int64_t step = std::max<std::int64_t> (1, roundHalfAway (sampleRate * gridSeconds));
    // The take stops at whichever comes first: the grid filling the points array or the longest
    // take allowed.
    const std::int64_t limit = std::min (step * gridStepsPerTake, roundHalfAway (sampleRate * longestTakeSeconds));
    const std::int64_t r = recordedSamples;

    // Disarming while recording, or reaching the limit, finishes the take.
    if (! armed.load() || r >= limit)
    {
        finishTake (std::min (limit, r), sampleRate, tempo, block.x, block.y);
        return;
    }

    // Every grid sample that falls in this sub-block holds the sub-block's position.
    const std::int64_t end = std::min (limit, r + n);
    const std::int64_t first = std::max (r, step);
    // Grid sample 0 already holds point 0, so the search starts at one step or more. For example,
    // with step 100, r 250 and n 100, g starts at 300, end is 350, and one point is written at
    // 300.
    for (std::int64_t g = (first + step - 1) / step * step; g < end && pointsWritten < maxPoints; g += step)
        points[(size_t) pointsWritten++] = { (float) ((double) g / sampleRate), block.x, block.y };

    if (limit < r + n)
    {
        // The take ends inside this sub-block; its loop starts at that very sample.
        const auto offset = (int) (limit - r);
        finishTake (limit, sampleRate, tempo, block.x, block.y);
        if (playing.load())
        {
            playbackStartOffset = offset;
            // renderPlayback positions each sample as i + counter, so the sample at offset lands
            // on loop time 0.
            playbackCounter = -offset;
        }
        return;
    }

    recordedSamples = r + n;
    recordedLength = (double) recordedSamples / sampleRate;
}

void JoystickRecorder::finishTake (std::int64_t samples, double sampleRate, double tempo, float x, float y) noexcept
{
    recordedSamples = samples;
    recordedLength = (double) samples / sampleRate;
    recording.store (false);
    armed.store (false);

    // Takes with fewer than two points, or shorter than the shortest allowed, are discarded.
    if (pointsWritten < 2 || recordedLength < shortestTakeSeconds)
    {
        pointCount.store (0);
        playing.store (false);
        return;
    }

    const auto takeLength = (double) (float) recordedLength;
    pointCount.store (pointsWritten);
    length.store (takeLength);
    bpm.store (tempo);
    // The beats are rounded with a minimum of 1. For example, 3.2 s at 120 bpm gives 6.4, which
    // rounds to 6.
    beats.store ((double) std::max<std::int64_t> (roundHalfAway (tempo * takeLength / 60.0), 1));
    playing.store (true);
    // The stick's position at this moment becomes the reference, so moving it from there stops the
    // loop.
    restartPlayback (x, y);
    changeCount.fetch_add (1);
}

void JoystickRecorder::restartPlayback (float x, float y) noexcept
{
    playbackStartX = x;
    playbackStartY = y;
    phaseAnchor = 0.0;
    playbackCounter = 0;
    anchorSample = 0;
}

void JoystickRecorder::renderPlayback (const Block& block, double sampleRate, double tempo,
                                       float* xOut, float* yOut) noexcept
{
    const int n = std::max (0, block.numSamples);
    // Samples before the offset still carry the live stick.
    const int liveSamples = std::min (playbackStartOffset, n);
    fill (xOut, liveSamples, block.x);
    fill (yOut, liveSamples, block.y);

    // Uses the host position when the take follows the host, otherwise the recorder's own counter.
    const std::int64_t p = block.followsHost ? block.hostSamplePosition : playbackCounter;

    if (synced.load())
    {
        // Song beats map to take time through the take's own tempo, so the loop
        // follows the current tempo and lands on the song position.
        const double loopBeats = beats.load();
        const double secondsPerBeat = 60.0 / bpm.load();
        const double beatsPerSample = tempo / 60.0 / sampleRate;
        for (int i = liveSamples; i < n; ++i)
        {
            const std::int64_t position = i + p;
            double phase;
            // A negative or missing beat position carries the phase on from the last anchor at the
            // current tempo. For example, 0.5 beats past the anchor at 1.5 in a 2-beat loop wraps
            // to 0.
            if (block.beatPositions != nullptr && block.beatPositions[i] >= 0.0)
            {
                phase = wrap (block.beatPositions[i], loopBeats);
                phaseAnchor = phase;
                anchorSample = position;
            }
            else
            {
                phase = wrap (phaseAnchor + beatsPerSample * (double) (position - anchorSample), loopBeats);
            }
            valueAt (phase * secondsPerBeat, xOut[i], yOut[i]);
        }
    }
    else
    {
        const double loopLength = std::max (length.load(), 0.01);
        // The loop has a minimum length of 0.01 s, so wrap never divides by zero.
        for (int i = liveSamples; i < n; ++i)
            valueAt (wrap ((double) (i + p) / sampleRate, loopLength), xOut[i], yOut[i]);
    }

    playbackCounter = p + n;
}

void JoystickRecorder::valueAt (double t, float& x, float& y) const noexcept
{
    const int count = pointCount.load();
    // The callers ensure a count of at least 2, so both last and the pair a, b below exist.
    const auto& last = points[(size_t) count - 1];
    if (t >= last.t)
    {
        x = last.x;
        y = last.y;
        return;
    }

    // Points sit on a regular grid, so a proportional guess is at most a step
    // or two away; walk from there.
    const double guess = t / std::max ((double) last.t, 1.0e-6) * (count - 1);
    int i = guess > 0.0 ? (int) std::min (guess, (double) (count - 2)) : 0;
    while (i > 0 && t < points[(size_t) i].t)
        --i;
    while (i < count - 2 && t >= points[(size_t) i + 1].t)
        ++i;

    const auto& a = points[(size_t) i];
    const auto& b = points[(size_t) i + 1];
    // Guarded for points that share a time, and clamped to 0..1 so the result stays between the
    // two points.
    const double f = juce::jlimit (0.0, 1.0, (t - a.t) / std::max ((double) b.t - a.t, 1.0e-6));
    x = (float) (a.x + f * (b.x - a.x));
    y = (float) (a.y + f * (b.y - a.y));
}

juce::ValueTree JoystickRecorder::toValueTree() const
{
    // Allocated before the lock, so the lock is held only while copying.
    std::vector<Point> copy ((size_t) maxPoints);
    joystickmotion::Description description;
    int count = 0;
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        count = pointCount.load();
        if (count < 2)
            return {};
        std::copy (points.begin(), points.begin() + count, copy.begin());
        description.length = length.load();
        description.beats = beats.load();
        description.bpm = bpm.load();
        description.synced = synced.load();
        // A play or stop request not yet taken by the audio thread (a take
        // loaded while no audio runs) is what the user asked for: keep it.
        const int pending = command.load();
        description.playing = pending >= 0 ? pending == 1 : playing.load();
    }

    juce::ValueTree tree (treeType);
    joystickmotion::write (tree, description, copy.data(), count);
    return tree;
}

void JoystickRecorder::fromValueTree (const juce::ValueTree& tree)
{
    // A tree that is not valid, or of the wrong type, clears the take.
    if (! tree.isValid() || ! tree.hasType (treeType))
    {
        clear();
        return;
    }

    joystickmotion::Take take;
    if (const auto problem = joystickmotion::read (tree, take); problem.isNotEmpty())
    {
        std::cerr << product::maker << ": the joystick recording was not loaded: " << problem << std::endl;
        clear();
        return;
    }

    // decodePoints already caps the points at maxPoints; the min also keeps this copy inside the
    // array.
    const auto count = (int) std::min (take.points.size(), (size_t) maxPoints);
    const juce::SpinLock::ScopedLockType hold (lock);
    std::copy (take.points.begin(), take.points.begin() + count, points.begin());
    pointCount.store (count);
    length.store (take.description.length);
    beats.store (take.description.beats);
    bpm.store (take.description.bpm);
    synced.store (take.description.synced);
    armed.store (false);
    recording.store (false);
    // Only command is set, so process applies play or stop when it next takes the lock.
    command.store (take.description.playing ? 1 : 0);
    changeCount.fetch_add (1);
}

void JoystickRecorder::clear()
{
    const juce::SpinLock::ScopedLockType hold (lock);
    pointCount.store (0);
    length.store (0.0);
    playing.store (false);
    recording.store (false);
    armed.store (false);
    // Drops any pending play or stop command along with the take.
    command.store (-1);
    changeCount.fetch_add (1);
}
} // namespace qv

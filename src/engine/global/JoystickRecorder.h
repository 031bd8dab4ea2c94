#pragma once

#include "engine/global/JoystickMotionTree.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv
{
/*  Records a joystick gesture and plays it back as a loop.

    The take is the stick's position sampled on a 5 ms grid, at most 12000
    points and at most a minute long. Once armed, nothing happens until the
    stick moves: the take starts with the first movement, so waiting to begin
    costs nothing. Releasing REC (or reaching the limit) ends the take and
    starts its loop at once; the loop runs freely in seconds, or locked to the
    tempo and the song position, in which case the take's own tempo maps song
    beats to take time and the loop follows any later tempo change. Touching
    the stick during playback hands control straight back to the hand.

    Threads: the editor only stores requests into single atomics (armed, the
    play/stop command, synced) and reads the published ones; the audio thread
    does all the work in `process`, once per sub-block. The points and the
    take's description sit behind a spin lock that the audio thread only ever
    tries: when a save, a load or the editor's copy holds it, the sub-block
    simply plays the live stick and the recorder skips that sub-block. The
    point storage is allocated once here, so recording and playback never
    allocate. */
class JoystickRecorder
{
public:
    using Point = joystickmotion::Point;

    static constexpr int maxPoints = joystickmotion::maxPoints;
    static constexpr double gridSeconds = 0.005;
    static constexpr double longestTakeSeconds = 60.0;
    static constexpr double shortestTakeSeconds = 0.02;
    static constexpr float movementThreshold = 1.0e-4f;

    /** Type of the recorded gesture's tree in saved state and preset extras.
        An inline variable: one pooled identifier for the whole program. */
    static inline const juce::Identifier treeType { "JOYSTICK_MOTION" };

    JoystickRecorder();

    /** What the audio thread hands over for one sub-block. */
    struct Block
    {
        int numSamples = 0;
        double sampleRate = 44100.0;
        double tempo = 120.0;  ///< the engine tempo in use, BPM
        float x = 0.0f;        ///< the live joyX value
        float y = 0.0f;        ///< the live joyY value
        /** Song position of each sample in quarter notes, or null when the
            block has none; negative entries count as missing. */
        const double* beatPositions = nullptr;
        bool followsHost = false;           ///< the host timeline is followed
        std::int64_t hostSamplePosition = 0; ///< host sample of the sub-block start
    };

    /** Audio thread, once per sub-block: records, takes requests and writes
        the joystick X and Y signals (live or replayed) for the sub-block into
        the two arrays of numSamples each. Never waits and never allocates. */
    void process (const Block& block, float* xOut, float* yOut) noexcept;

    /** The take as a tree of type treeType, or an invalid tree while fewer
        than two points are recorded. Waits for the lock. */
    juce::ValueTree toValueTree() const;

    /** Loads a take from a tree, or clears the recorder when the tree is
        invalid, of another type or holds no sound take. Damaged data loads as
        no recording and is reported in one line on standard error. The loaded
        take starts playing at the next sub-block when its "playing" flag is
        set. Waits for the lock. */
    void fromValueTree (const juce::ValueTree& tree);

    //==============================================================================
    /** The recorded points; only the first pointCount are valid. Read them
        under the lock. */
    std::vector<Point> points;
    mutable juce::SpinLock lock;

    std::atomic<int> pointCount { 0 };
    /** Moves whenever a take is completed, loaded or cleared. */
    std::atomic<int> changeCount { 0 };
    /** Play request: -1 none, 0 stop, 1 play. */
    std::atomic<int> command { -1 };
    std::atomic<bool> armed { false };
    std::atomic<bool> recording { false };
    std::atomic<bool> playing { false };
    std::atomic<bool> synced { false };
    std::atomic<double> length { 0.0 };
    std::atomic<double> beats { 1.0 };
    std::atomic<double> bpm { 120.0 };
    /** The joystick values produced at the last sample of the last sub-block. */
    std::atomic<float> outputX { 0.0f };
    std::atomic<float> outputY { 0.0f };

private:
    void clear();
    void startTake (float x, float y) noexcept;
    void record (const Block& block, double sampleRate, double tempo) noexcept;
    void finishTake (std::int64_t samples, double sampleRate, double tempo, float x, float y) noexcept;
    void restartPlayback (float x, float y) noexcept;
    void renderPlayback (const Block& block, double sampleRate, double tempo, float* xOut, float* yOut) noexcept;
    void valueAt (double t, float& x, float& y) const noexcept;

    // Audio-thread state.
    double recordedLength = 0.0;
    double phaseAnchor = 0.0;
    std::int64_t recordedSamples = 0;
    std::int64_t playbackCounter = 0;
    std::int64_t anchorSample = 0;
    int pointsWritten = 0;
    int playbackStartOffset = 0;
    float armingX = 0.0f, armingY = 0.0f;
    float playbackStartX = 0.0f, playbackStartY = 0.0f;
    bool armedBefore = false;
};
} // namespace qv

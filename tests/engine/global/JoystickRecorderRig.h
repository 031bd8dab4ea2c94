#pragma once

#include "engine/global/JoystickRecorder.h"

#include <cmath>
#include <vector>

namespace testrig
{
/** Drives a recorder the way the engine does: sub-block after sub-block, with
    the stick held at a position and, when asked, the song position of every
    sample. Keeps every output sample. */
class JoystickRig
{
public:
    explicit JoystickRig (double rate = 48000.0) : sampleRate (rate) {}

    qv::JoystickRecorder recorder;
    double sampleRate;
    double tempo = 120.0;
    bool songPositions = false; ///< hand the recorder per-sample beat positions
    double songBeat = 0.0;      ///< song position of the next sample, quarter notes
    std::vector<float> outX, outY;

    void run (std::int64_t samples, float x, float y, int blockSize = 480)
    {
        std::vector<float> blockX ((size_t) blockSize), blockY ((size_t) blockSize);
        std::vector<double> beats ((size_t) blockSize);
        while (samples > 0)
        {
            const int n = (int) std::min<std::int64_t> (samples, blockSize);
            const double beatsPerSample = tempo / 60.0 / sampleRate;
            for (int i = 0; i < n; ++i)
                beats[(size_t) i] = songBeat + i * beatsPerSample;
            songBeat += n * beatsPerSample;

            qv::JoystickRecorder::Block block;
            block.numSamples = n;
            block.sampleRate = sampleRate;
            block.tempo = tempo;
            block.x = x;
            block.y = y;
            block.beatPositions = songPositions ? beats.data() : nullptr;
            recorder.process (block, blockX.data(), blockY.data());

            outX.insert (outX.end(), blockX.begin(), blockX.begin() + n);
            outY.insert (outY.end(), blockY.begin(), blockY.begin() + n);
            samples -= n;
        }
    }

    void clearOutput()
    {
        outX.clear();
        outY.clear();
    }

    /** The stick position of the k-th sub-block of a recorded gesture: a
        slow wandering curve. */
    static float gestureX (int k) { return 0.8f * (float) std::sin (0.013 * k) + 1.0e-5f * (float) (k % 7); }
    static float gestureY (int k) { return 0.6f * (float) std::cos (0.021 * k); }

    /** Arms, waits one sub-block, then moves the stick along the gesture for
        the given samples, one position per sub-block, and releases REC in the
        next sub-block, where the loop starts. Returns the block index of the
        last position, where the stick then rests. */
    int recordGesture (std::int64_t samples, int blockSize)
    {
        recorder.armed.store (true);
        run (blockSize, gestureX (-1), gestureY (-1), blockSize);
        int k = 0;
        for (std::int64_t done = 0; done < samples; done += blockSize, ++k)
            run (std::min<std::int64_t> (blockSize, samples - done), gestureX (k), gestureY (k), blockSize);
        recorder.armed.store (false);
        clearOutput();
        run (blockSize, gestureX (k - 1), gestureY (k - 1), blockSize);
        return k - 1;
    }
};
} // namespace testrig

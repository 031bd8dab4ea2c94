#pragma once

#include "JuceIncludes.h"

#include <cmath>
#include <optional>
#include <vector>

namespace testsupport
{
/** A play head that answers with whatever record the test put there. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};

/** A host transport, moved block by block as a host would: its position in
    quarter notes follows its timeline sample on a straight tempo line, and a
    loop sends the timeline back by the loop's length in samples when the
    position reaches the loop end. Negative sample positions are reported the
    way hosts that truncate (sample + 0.5) report them: one too high. */
struct SimulatedTransport
{
    double rate = 48000.0;
    double tempo = 120.0;
    std::int64_t sample = 0; // timeline sample of the next block's first sample
    double originPosition = 0.0;
    std::int64_t originSample = 0;
    bool playing = true;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    bool reportsTempo = true, reportsPosition = true, reportsSample = true;
    std::optional<double> reportedTempo; // when set, the tempo the host claims instead

    /** Multiplying before dividing keeps whole-sample positions exact. */
    double positionAt (std::int64_t t) const
    {
        return originPosition + (double) (t - originSample) * tempo / (60.0 * rate);
    }

    void changeTempo (double newTempo)
    {
        originPosition = positionAt (sample);
        originSample = sample;
        tempo = newTempo;
    }

    juce::AudioPlayHead::PositionInfo info() const
    {
        juce::AudioPlayHead::PositionInfo result;
        result.setIsPlaying (playing);
        if (reportsTempo)
            result.setBpm (reportedTempo.value_or (tempo));
        if (reportsPosition)
            result.setPpqPosition (positionAt (sample));
        if (reportsSample)
            result.setTimeInSamples ((std::int64_t) ((double) sample + 0.5));
        result.setIsLooping (looping);
        if (looping)
            result.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });
        return result;
    }

    /** Plays n samples and returns the position of each one. */
    std::vector<double> play (int n)
    {
        std::vector<double> positions;
        const auto loopSamples = (std::int64_t) std::llround ((loopEnd - loopStart) * 60.0 * rate / tempo);
        for (int k = 0; k < n; ++k)
        {
            if (playing && looping && positionAt (sample) >= loopEnd)
                sample -= loopSamples;
            positions.push_back (positionAt (sample));
            if (playing)
                ++sample;
        }
        // A host reports the next block from the loop start already.
        if (playing && looping && positionAt (sample) >= loopEnd)
            sample -= loopSamples;
        return positions;
    }
};
} // namespace testsupport

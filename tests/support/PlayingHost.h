#pragma once

#include "JuceIncludes.h"

namespace testsupport
{
/** A host playing at 120 BPM from wherever the test puts it. While it plays,
    every burst is seeded from its timeline, so two renders of the same
    script from the same position are identical. */
class PlayingHost : public juce::AudioPlayHead
{
public:
    explicit PlayingHost (double rate = 48000.0) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeInSamples (position);
        info.setPpqPosition ((double) position / sampleRate * 2.0);
        return info;
    }

    double sampleRate;
    std::int64_t position = 0;
};
} // namespace testsupport

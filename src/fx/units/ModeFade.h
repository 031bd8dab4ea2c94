#pragma once

#include <algorithm>
#include <cmath>

namespace qv::fx
{
/** A change of mode while sound plays, without a step: the effect's
    contribution under the old mode fades out (10 ms), the mode changes
    where it is silent, and the contribution fades back in (10 ms) under
    the new one. Two modes can rarely run side by side (they share lines,
    splitters and filter memories), so the change goes through silence of
    what the owner fades (an effect's wet part, or for the chain's order the
    whole path) rather than a crossfade.

    The first mode after a reset is taken at once. A mode asked for while
    the fade runs is the one taken at its bottom. */
class ModeFade
{
public:
    void prepare (double sampleRate, double seconds = 0.01) noexcept
    {
        length = std::max (1, (int) std::lround (seconds * sampleRate));
        reset();
    }

    /** Forgets the mode heard: the next one is taken at once. */
    void reset() noexcept
    {
        heard = -1;
        position = length;
    }

    /** The mode the samples of the last plan() play. */
    int mode() const noexcept { return heard; }

    /** True when wanted is heard at full level, so plan() would give only 1s. */
    bool steady (int wanted) const noexcept { return (heard == wanted || heard < 0) && position == length; }

    /** Takes wanted when steady() is true for it. */
    void take (int wanted) noexcept { heard = wanted; }

    /** Plans up to count samples toward wanted: fills gains with the level
        of the contribution at each and returns how many play mode(); the
        caller runs those and plans the rest again (the mode has changed). */
    int plan (int wanted, float* gains, int count) noexcept
    {
        if (heard < 0 || (position == 0 && heard != wanted))
            heard = wanted;
        const float step = 1.0f / (float) length;
        for (int i = 0; i < count; ++i)
        {
            position = heard == wanted ? std::min (length, position + 1) : position - 1;
            gains[i] = (float) position * step;
            if (position == 0)
                return i + 1;
        }
        return count;
    }

private:
    int length = 480;
    int position = 480;
    int heard = -1;
};
} // namespace qv::fx

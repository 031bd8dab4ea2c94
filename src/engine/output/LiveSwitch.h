#pragma once

namespace qv
{
/** The fade that hides a switch between the look-ahead mode and LIVE.

    Switching changes the output's delay and empties the look-ahead lines,
    which would click, so the switch is applied only while the output is
    muted: a 10 ms fade-out, the switch between two blocks, silence while
    the new look-ahead fills (only when leaving LIVE), then a 10 ms fade-in.
    A change of the request while a switch runs is looked at only once the
    machine is idle again. Fades, holds and the muted rest of a block carry
    over block boundaries. */
class LiveSwitch
{
public:
    enum class State { idle, fadeOut, apply, hold, fadeIn };

    /** Ends any running switch: idle, with the given mode applied. */
    void prepare (double sampleRate, int holdSamples, bool live) noexcept;

    /** Block start. Starts a switch when wanted differs from the applied mode,
        or applies the switch whose fade-out has finished: returns true then,
        and the caller must reset its look-ahead stages and report the new
        latency. */
    bool beginBlock (bool wanted) noexcept;

    /** Block end: multiplies the first channels by the fade gain sample by
        sample and advances the machine, also when there are no channels. */
    void applyFade (float* const* channels, int numChannels, int numSamples) noexcept;

    bool isLive() const noexcept { return appliedLive; }
    State getState() const noexcept { return state; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    State state = State::idle;
    int holdLength = 0;
    int fadeLength = 480;
    int position = 0;
    bool appliedLive = true;
    bool requestedLive = true;
};
} // namespace qv

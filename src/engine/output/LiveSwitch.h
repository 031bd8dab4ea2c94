#pragma once

namespace qv
{
/** The fade that hides a switch between the look-ahead mode and LIVE.

    Switching changes the output's delay and empties the look-ahead lines,
    which would click, so the switch is applied only while the output is
    muted: a 10 ms fade-out, the switch between two blocks, silence while
    the new look-ahead fills (only when leaving LIVE), then a 10 ms fade-in.

    Muting the output alone is not enough: the delay and the reverb record
    what reaches them, and would replay the skipped audio (into LIVE) or the
    empty look-ahead (out of LIVE) as a click in every repeat. So the
    effects' input fades with the output, the switch waits until the
    look-ahead in use has flushed its last sound (the effects' look-ahead is
    then silent on both sides of the switch), and the input fades back in
    from the switch on. What the effects record is a fade out and in, never
    a step.

    A change of the request while a switch runs is looked at only once the
    machine is idle again. Fades, holds and the muted rest of a block carry
    over block boundaries. */
class LiveSwitch
{
public:
    enum class State { idle, fadeOut, flush, apply, hold, fadeIn };

    /** Ends any running switch: idle, with the given mode applied.
        holdSamples: the whole look-ahead outside LIVE; flushSamples: the
        part of it in front of the effects' output (the effects' own). */
    void prepare (double sampleRate, int holdSamples, bool live, int flushSamples = 0) noexcept;

    /** Block start. Starts a switch when wanted differs from the applied mode,
        or applies the switch whose fade-out has finished: returns true then,
        and the caller must reset its look-ahead stages and report the new
        latency. effectsRecord: whether an effect keeps what it hears (a
        delay or a reverb awake); read when a switch starts. */
    bool beginBlock (bool wanted, bool effectsRecord = false) noexcept;

    /** The effects' input for samples [offset, offset + count) of this block:
        multiplies left and right (count samples each) by the input fade.
        Does not advance the machine. */
    void fadeInput (float* left, float* right, int offset, int count) const noexcept;

    /** Block end: multiplies the first channels by the fade gain sample by
        sample and advances the machine, also when there are no channels. */
    void applyFade (float* const* channels, int numChannels, int numSamples) noexcept;

    bool isLive() const noexcept { return appliedLive; }
    State getState() const noexcept { return machine.state; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    struct Machine
    {
        State state = State::idle;
        int position = 0;      // samples done in the current fade, flush or hold
        int inputPosition = 0; // samples of the input's fade-in done
    };

    struct Gains
    {
        float input = 1.0f, output = 1.0f;
    };

    /** One sample of the machine: its gains, and the machine moved on. */
    Gains step (Machine&) const noexcept;

    Machine machine;
    int holdLength = 0;
    int flushLength = 0;
    int fadeLength = 480;
    bool appliedLive = true;
    bool requestedLive = true;
    bool fadingInput = false; // the running switch fades the effects' input
};
} // namespace qv

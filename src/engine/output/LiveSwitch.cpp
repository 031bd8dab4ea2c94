/*
 * Runs the click-free switch between LIVE and the look-ahead mode as a per-sample state machine
 * that fades the output out, optionally flushes, waits at apply for the next block start,
 * optionally holds while the look-ahead fills, then fades back in. `beginBlock` starts a switch
 * and commits it, and `applyFade` advances the machine at the block's end. `fadeInput` replays the
 * same steps on a copy, so the effects' input sees the identical gain curve without moving the
 * machine.
 */
#include "engine/output/LiveSwitch.h"

#include <algorithm>
#include <cmath>

namespace qv
{
void LiveSwitch::prepare (double sampleRate, int holdSamples, bool live, int flushSamples) noexcept
{
    // Ten milliseconds, at least one sample; at 48000 Hz this gives 480.
    fadeLength = std::max (1, (int) std::lround (0.01 * sampleRate));
    holdLength = std::max (0, holdSamples);
    flushLength = std::max (0, flushSamples);
    machine = {};
    appliedLive = live;
}

bool LiveSwitch::beginBlock (bool wanted, bool effectsRecord) noexcept
{
    if (machine.state == State::idle)
    {
        if (wanted != appliedLive)
        {
            requestedLive = wanted;
            fadingInput = effectsRecord;
            machine.state = State::fadeOut;
            machine.position = 0;
        }
        return false;
    }

    if (machine.state != State::apply)
        return false;

    appliedLive = requestedLive;
    // When leaving LIVE with a look-ahead, the output stays muted while that look-ahead fills.
    machine.state = (appliedLive || holdLength == 0) ? State::fadeIn : State::hold;
    machine.position = 0;
    // The input fade-in restarts here, so it begins at the switch and carries on through hold and
    // fade-in.
    machine.inputPosition = 0;
    return true;
}

LiveSwitch::Gains LiveSwitch::step (Machine& m) const noexcept
{
    const float fade = (float) fadeLength;
    // Capped at fadeLength, so the input gain stays 1 once its fade-in has completed, even if hold
    // runs longer.
    const auto inputFadeIn = [&] { return (float) std::min (++m.inputPosition, fadeLength) / fade; };
    Gains g;
    switch (m.state)
    {
        case State::idle:
            break;
        case State::fadeOut:
            // With fadeLength 480 the gain runs 479/480, 478/480 … down to 0 on the last fade-out
            // sample.
            g.input = g.output = (float) (fadeLength - 1 - m.position) / fade;
            if (++m.position == fadeLength)
            {
                // Outside LIVE the effects' look-ahead still holds sound: it
                // plays out (into the muted output) before the switch.
                const int flush = (appliedLive || ! fadingInput) ? 0 : flushLength;
                m.state = flush > 0 ? State::flush : State::apply;
                m.position = 0;
            }
            break;
        case State::flush:
            g.input = g.output = 0.0f;
            if (++m.position >= flushLength)
            {
                m.state = State::apply;
                m.position = 0;
            }
            break;
        case State::apply:
            // Stays muted for the rest of the block, because only the next beginBlock leaves this
            // state.
            g.input = g.output = 0.0f;
            break;
        case State::hold:
            g.output = 0.0f;
            g.input = inputFadeIn();
            if (++m.position >= holdLength)
            {
                m.state = State::fadeIn;
                m.position = 0;
            }
            break;
        case State::fadeIn:
            g.input = inputFadeIn();
            // Rises 1/480 … 480/480, then the machine is idle at full gain.
            g.output = (float) ++m.position / fade;
            if (m.position == fadeLength)
                m.state = State::idle;
            break;
    }
    return g;
}

void LiveSwitch::fadeInput (float* left, float* right, int offset, int count) const noexcept
{
    if (machine.state == State::idle || ! fadingInput)
        return;
    // Works on a copy, so this call leaves the machine for applyFade to advance; the first offset
    // steps line the copy up with the block position.
    auto m = machine;
    for (int i = 0; i < offset; ++i)
        step (m);
    for (int i = 0; i < count; ++i)
    {
        const float gain = step (m).input;
        left[i] *= gain;
        right[i] *= gain;
    }
}

void LiveSwitch::applyFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int faded = std::clamp (numChannels, 0, 2);
    for (int i = 0; i < numSamples; ++i)
    {
        // Once idle, the rest of the block keeps gain 1 and is left untouched.
        if (machine.state == State::idle)
            return;
        const float gain = step (machine).output;
        for (int c = 0; c < faded; ++c)
            channels[c][i] *= gain;
    }
}
} // namespace qv

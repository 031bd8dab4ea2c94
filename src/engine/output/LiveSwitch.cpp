#include "engine/output/LiveSwitch.h"

#include <algorithm>
#include <cmath>

namespace qv
{
void LiveSwitch::prepare (double sampleRate, int holdSamples, bool live) noexcept
{
    fadeLength = std::max (1, (int) std::lround (0.01 * sampleRate));
    holdLength = std::max (0, holdSamples);
    state = State::idle;
    position = 0;
    appliedLive = live;
}

bool LiveSwitch::beginBlock (bool wanted) noexcept
{
    if (state == State::idle)
    {
        if (wanted != appliedLive)
        {
            requestedLive = wanted;
            state = State::fadeOut;
            position = 0;
        }
        return false;
    }

    if (state != State::apply)
        return false;

    appliedLive = requestedLive;
    state = (appliedLive || holdLength == 0) ? State::fadeIn : State::hold;
    position = 0;
    return true;
}

void LiveSwitch::applyFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int faded = std::clamp (numChannels, 0, 2);
    const float fade = (float) fadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        float gain = 0.0f;
        switch (state)
        {
            case State::idle:
                return;
            case State::fadeOut:
                gain = (float) (fadeLength - 1 - position) / fade;
                if (++position == fadeLength)
                    state = State::apply;
                break;
            case State::apply:
                break;
            case State::hold:
                if (++position >= holdLength)
                {
                    state = State::fadeIn;
                    position = 0;
                }
                break;
            case State::fadeIn:
                gain = (float) ++position / fade;
                if (position == fadeLength)
                    state = State::idle;
                break;
        }
        for (int c = 0; c < faded; ++c)
            channels[c][i] *= gain;
    }
}
} // namespace qv

#pragma once

#include "engine/VoiceContext.h"

/** One string voice: exciter, Karplus-Strong loop, two filters and four envelopes. */
class StringVoice
{
public:
    explicit StringVoice (const VoiceContext& c) : context (c) {}
    void prepare (double, int) {}

    void setIndex (int i) noexcept { index = i; }
    bool isActive() const noexcept { return false; }
    bool isStolen() const noexcept { return false; }
    void steal() noexcept {}
    float frequencyAt (int) const noexcept { return 0.0f; }

private:
    const VoiceContext& context;
    int index = 0;
};

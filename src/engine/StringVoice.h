#pragma once

#include "engine/VoiceContext.h"

/** One string voice: exciter, Karplus-Strong loop, two filters and four envelopes. */
class StringVoice
{
public:
    explicit StringVoice (const VoiceContext& c) : context (c) {}
    void prepare (double, int) {}

private:
    const VoiceContext& context;
};

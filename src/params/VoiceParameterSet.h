#pragma once

#include "params/Builder.h"

namespace qv
{
/** Adds the voice and output parameters: level and pan, the output limiter
    and LIVE switches (the two parameters a host may not automate), voice
    mode, glide, unison, re-strike, bend ranges, MPE and vibrato. */
void addVoiceParameters (qv::params::Builder& builder);
} // namespace qv

#pragma once

#include "JuceIncludes.h"

namespace qv::hostfollowing
{
/** Follows the host's timeline in exact rational positions. */
class Clock
{
public:
    void prepare (double) {}
};
} // namespace qv::hostfollowing

#pragma once

#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"

namespace qv::fuzz
{
/** What a target that restores documents plays them on: a player, a second
    instance that reopens what the player saves, and the state a fresh
    instance saves, which the player is put back to before every input. A
    processor is the dearest part of an input, so each target builds its own
    once and never frees it. */
struct Instruments
{
    OrvoProcessor player, reopened;
    juce::MemoryBlock fresh = staterig::saveOf (player);
};
} // namespace qv::fuzz

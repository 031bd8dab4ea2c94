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

    // Restored once, as every later input's player is.
    Instruments() { staterig::restore (player, fresh); }
};

/** Puts a processor back to a fresh instance's state when it leaves scope,
    if the input restored anything into it, so the next input starts there.
    A restore the processor refuses (most fuzzed inputs: text that does not
    parse, another root) leaves its state tree as it was, and putting back a
    state costs as much as the input's own restore. Put back after the input
    rather than before the next, a processor holds the same state between
    inputs, so the fuzzer's count of blocks allocated and freed in an input
    seldom runs ahead, which it answers with a leak check of the whole heap. */
class BackToFresh
{
public:
    BackToFresh (OrvoProcessor& p, const juce::MemoryBlock& freshState)
        : processor (p), fresh (freshState), before (p.parameters.state)
    {
    }

    ~BackToFresh()
    {
        if (moved())
            staterig::restore (processor, fresh);
    }

    /** Whether a restore took since this was made. */
    bool moved() const { return processor.parameters.state != before; }

    BackToFresh (const BackToFresh&) = delete;
    BackToFresh& operator= (const BackToFresh&) = delete;

private:
    OrvoProcessor& processor;
    const juce::MemoryBlock& fresh;
    const juce::ValueTree before;
};
} // namespace qv::fuzz

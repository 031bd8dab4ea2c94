#pragma once

#include "state/automation/HostAutomation.h"
#include "state/midi/MidiLearn.h"

#include <cstdint>

namespace qv
{
/** The block loop's share of learned controllers and host automation.

    At each sub-block start it applies, in this order, the learned
    controllers that arrive at that sample (at the block's first sample also
    those timed before it) and the automation values due there; then it cuts
    the sub-block short at the first later controller that must be applied
    at its own sample and at the first sample where an automation value
    would change. Events are placed as the block loop places them: clamped
    into the block.

    Audio thread only; no allocation, no lock. */
class SubBlockControl
{
public:
    SubBlockControl (MidiLearn& learn, HostAutomation& automation) noexcept
        : midiLearn (learn), hostAutomation (automation) {}

    void beginBlock (const std::int64_t* hostPositions, int blockLength, bool followsHost) noexcept
    {
        hostAutomation.beginBlock (hostPositions, blockLength, followsHost);
    }

    /** Applies what is due at start and returns the sub-block's end: at most
        plannedEnd, never before start + 1. firstEvent is the first of the
        block's events placed at or after start (at the block's first sample,
        the first event of all): the caller walks the block's events once,
        so that a block of many sub-blocks does not read its events from the
        start again for each. */
    int beginSubBlock (const juce::MidiBuffer& midi, juce::MidiBufferIterator firstEvent,
                       int blockLength, int start, int plannedEnd) noexcept;

    /** Whether some parameter's engine value changed since the last call:
        sounding voices must refresh their settings. */
    bool takeEngineChanges() noexcept { return hostAutomation.takeEngineChanges(); }

    void endBlock (int blockLength) noexcept { hostAutomation.endBlock (blockLength); }

private:
    MidiLearn& midiLearn;
    HostAutomation& hostAutomation;
};
} // namespace qv

/*
 * Runs at each sub-block start: it applies the learned controllers due there, then the due
 * automation, and returns where the sub-block must end.
 */
#include "state/automation/SubBlockControl.h"

#include <algorithm>

namespace qv
{
int SubBlockControl::beginSubBlock (const juce::MidiBuffer& midi, juce::MidiBufferIterator firstEvent,
                                    int blockLength, int start, int plannedEnd) noexcept
{
    const int lastSample = std::max (0, blockLength - 1);
    int end = plannedEnd;

    // Events are in time order; at the block's start those timed before it count too.
    for (auto it = firstEvent; it != midi.cend(); ++it)
    {
        const auto event = *it;
        // A time of -5 reads 0; one past the block reads its last sample.
        const int time = juce::jlimit (0, lastSample, event.samplePosition);
        if (time >= end)
            break;
        if (time <= start)
        {
            midiLearn.handleController (event.data, event.numBytes);
        }
        else if (midiLearn.endsSubBlock (event.data, event.numBytes))
        {
            // The sub-block ends before this controller, so the next beginSubBlock applies it at
            // its own sample.
            end = time;
            break;
        }
    }

    hostAutomation.applyDue (start);
    return hostAutomation.nextChange (start, end);
}
} // namespace qv

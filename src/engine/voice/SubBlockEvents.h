#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>

namespace qv::midi
{
/*  The MIDI events of one sub-block, read in place from the block's buffer
    with their positions relative to the sub-block's start.

    The block loop used to copy each sub-block's events into a buffer of its
    own; the framework's buffer inserts one event at a time by scanning from
    its start, so a block of many events took time growing with the square
    of their number. The events of a sub-block are a run of the block's
    buffer, which is in time order, so the run is handed on as it stands:
    nothing is copied and nothing allocated, whatever the count.

    A host may time an event outside its block; such an event is read at the
    block's edge (position clamped into [0, lastSample] before the sub-block's
    start is taken off), as the block loop places it. */
class SubBlockEvents
{
public:
    struct Event
    {
        const std::uint8_t* data = nullptr;
        int numBytes = 0;
        int samplePosition = 0; // relative to the sub-block's start
    };

    class Iterator
    {
    public:
        Iterator (juce::MidiBufferIterator at, int start, int lastSample) noexcept
            : event (at), subBlockStart (start), blockLastSample (lastSample) {}

        Event operator*() const noexcept
        {
            const auto metadata = *event;
            const int time = juce::jlimit (0, blockLastSample, metadata.samplePosition);
            return { metadata.data, metadata.numBytes, time - subBlockStart };
        }

        Iterator& operator++() noexcept
        {
            ++event;
            return *this;
        }

        bool operator!= (const Iterator& other) const noexcept { return event != other.event; }
        bool operator== (const Iterator& other) const noexcept { return event == other.event; }

    private:
        juce::MidiBufferIterator event;
        int subBlockStart;
        int blockLastSample;
    };

    SubBlockEvents() = default;

    /** The events [first, last) of a block whose last sample is lastSample,
        for the sub-block that starts at start. */
    SubBlockEvents (juce::MidiBufferIterator first, juce::MidiBufferIterator last, int start, int lastSample) noexcept
        : firstEvent (first), endEvent (last), subBlockStart (start), blockLastSample (lastSample) {}

    /** Every event of a buffer, at its own position (a sub-block that is the whole block). */
    static SubBlockEvents of (const juce::MidiBuffer& buffer) noexcept
    {
        return { buffer.cbegin(), buffer.cend(), 0, std::numeric_limits<int>::max() };
    }

    Iterator begin() const noexcept { return { firstEvent, subBlockStart, blockLastSample }; }
    Iterator end() const noexcept { return { endEvent, subBlockStart, blockLastSample }; }
    bool empty() const noexcept { return firstEvent == endEvent; }

private:
    juce::MidiBufferIterator firstEvent, endEvent;
    int subBlockStart = 0;
    int blockLastSample = 0;
};
} // namespace qv::midi

#include "plugin/KeyboardMerge.h"

#include <cstring>

namespace
{
/** Whether a message of the block would be copied to the heap when read as a juce::MidiMessage. */
bool holdsLongMessage (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
        if (event.numBytes > (int) sizeof (juce::uint8*))
            return true;
    return false;
}

void append (juce::MidiBuffer& buffer, const juce::MidiMessageMetadata& event)
{
    auto& bytes = buffer.data;
    const auto at = bytes.size();
    bytes.insertMultiple (at, 0, (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + event.numBytes);
    auto* d = bytes.begin() + at;
    juce::writeUnaligned<juce::int32> (d, event.samplePosition);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) event.numBytes);
    std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), event.data, (size_t) event.numBytes);
}
} // namespace

void KeyboardMerge::prepare()
{
    shortEvents.ensureSize ((size_t) copiedByteRoom);
    clickedKeys.ensureSize ((size_t) clickedByteRoom);
    shortEvents.clear();
    clickedKeys.clear();
}

void KeyboardMerge::merge (juce::MidiKeyboardState& keyboard, juce::MidiBuffer& midi, int numSamples)
{
    if (! holdsLongMessage (midi))
    {
        keyboard.processNextMidiBuffer (midi, 0, numSamples, true);
        return;
    }

    // The keys clicked come first: the framework's merge empties its queue of
    // clicks in every call, whether or not that call adds them to the block.
    clickedKeys.clear();
    keyboard.processNextMidiBuffer (clickedKeys, 0, numSamples, true);

    // The block's events are in time order, so each copy goes at the end of
    // the copy: the framework's insertion would search it from its start.
    shortEvents.clear();
    int copied = 0;
    for (const auto event : midi)
    {
        if (event.numBytes > longestShortMessage)
            continue;
        if (++copied > copiedEventRoom)
            break;
        append (shortEvents, event);
    }
    keyboard.processNextMidiBuffer (shortEvents, 0, numSamples, false);

    for (const auto event : clickedKeys)
        midi.addEvent (event.data, event.numBytes, event.samplePosition);
}

/*
 * Reads one saved-state file, checks its header before any restore sees the bytes, hands them to
 * the processor, writes the state back through an atomic replace, and turns either outcome into
 * remembering the file or an alert. Each step reports failure as a short reason, and an empty
 * reason means success.
 */
#include "state/StateFile.h"

#include "state/AtomicFile.h"
#include "state/StateBlock.h"
#include "state/XmlReading.h"

#include <cstdint>

namespace qv::statefile
{
bool read (const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot)
{
    juce::String why;
    // Set by readBytes when the file held more than maxSavedBytes.
    bool more = false;
    // A name typed in the load dialog may name nothing: say so, not that it cannot be opened.
    if (! file.exists())
        why = "it does not exist";
    else if (xmlreading::readBytes (file, stateblock::maxSavedBytes, bytes, more, &why))
    {
        const auto* head = static_cast<const std::uint8_t*> (bytes.getData());
        if (more)
            why = "it is larger than a saved state can be";
        else if (bytes.getSize() <= 8
                 || (head[0] | (std::uint32_t) head[1] << 8 | (std::uint32_t) head[2] << 16 | (std::uint32_t) head[3] << 24)
                        != stateblock::magic)
            why = "it is not a saved state";
    }
    if (why.isEmpty())
        return true;
    // Cleared on failure, so a caller never holds part of a refused file.
    bytes.reset();
    if (whyNot != nullptr)
        *whyNot = why;
    return false;
}

juce::String load (const juce::File& file, juce::AudioProcessor& processor)
{
    juce::MemoryBlock bytes;
    juce::String whyNot;
    if (! read (file, bytes, &whyNot))
        return whyNot;
    if (auto* restoring = dynamic_cast<Restoring*> (&processor))
        return restoring->restoreState (bytes.getData(), (int) bytes.getSize());
    // A processor that is not Restoring cannot refuse, so the load counts as taken.
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return {};
}

juce::String save (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    return atomicfile::replace (file, bytes);
}

void usePicked (const juce::File& file, bool saving, juce::AudioProcessor& processor,
                const std::function<void()>& remember,
                const std::function<void (const juce::String& title, const juce::String& message)>& tell)
{
    // An empty reason from save or load chooses remember; any other reason yields, for example,
    // "<path> was not read: it is not a saved state."
    const auto whyNot = saving ? save (processor, file) : load (file, processor);
    if (whyNot.isEmpty())
        remember();
    else
        tell (saving ? TRANS ("Error whilst saving") : TRANS ("Error whilst loading"),
              file.getFullPathName() + (saving ? " was not written: " : " was not read: ") + whyNot + ".");
}
} // namespace qv::statefile

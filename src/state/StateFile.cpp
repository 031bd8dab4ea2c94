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
    bool more = false;
    if (xmlreading::readBytes (file, stateblock::maxSavedBytes, bytes, more, &why))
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
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return {};
}

juce::String save (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    return atomicfile::replace (file, bytes);
}
} // namespace qv::statefile
